// A watchdog for an open that might wait on a FIFO: the wait ends in a failed
// test rather than a hung suite.
#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SoundTest {

// Longer than any open that does not wait may take, even under Wine.
constexpr int atOnceMs = 2000;

// While it lives, an open that waits for a writer on the FIFO path is let go
// once atOnceMs have passed: a player that waits fails its test, rather than
// hanging the suite. Anything else than a FIFO is left alone.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(const QString &path)
    {
#ifdef Q_OS_UNIX
        struct stat status
        {
        };
        const QByteArray name = QFile::encodeName(path);
        if (::lstat(name.constData(), &status) != 0 || !S_ISFIFO(status.st_mode))
            return;
        m_thread = std::thread([this, name] {
            const auto start = std::chrono::steady_clock::now();
            while (!m_done) {
                // Opens for writing only while someone reads, so it never waits.
                if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(atOnceMs)) {
                    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
#else
        Q_UNUSED(path);
#endif
    }
    ~FifoWatchdog()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

private:
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

} // namespace SoundTest
