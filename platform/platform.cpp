/*
 * Derives the program folder from the executable's path and holds Platform's constructor and
 * destructor.
 */
#include "platform/platform.h"

#include "base/clock.h"
#include "base/timefmt.h"
#include "engine/power.h"
#include "platform/autostart/autostart.h"
#include "platform/http/http.h"
#include "platform/messages/messages.h"
#include "platform/shell/shell.h"
#include "platform/sound/sound.h"

#include <QFileInfo>

Platform::Platform() = default;
// Defaulted here because deleting the unique_ptr members needs their complete types.
Platform::~Platform() = default;

QString Platform::programFolder() const
{
    return QFileInfo(executablePath).absolutePath();
}
