#include "engine/sleepguard.h"
#include "platform/sleep/sleepinhibit.h"

#include <windows.h>

namespace {

// Windows holds off its idle sleep for a thread that says the system is
// required; the user's own sleep, a closed lid and the screen saver still act.
// Called on the UI thread only, which lives as long as the program.
class ExecutionStateBlocker final : public IdleSleepBlocker
{
public:
    ~ExecutionStateBlocker() override { release({}); }

    void hold(const std::string &) override
    {
        SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
        m_held = true;
    }

    void release(std::function<void()> then) override
    {
        if (m_held) {
            SetThreadExecutionState(ES_CONTINUOUS);
            m_held = false;
        }
        if (then)
            then();
    }

private:
    bool m_held = false;
};

} // namespace

std::unique_ptr<IdleSleepBlocker> makeIdleSleepBlocker()
{
    return std::make_unique<ExecutionStateBlocker>();
}
