/*
 * Defines Platform's constructor and destructor where the full types are included: its unique_ptr
 * members need them for deletion, and the header only forward-declares them.
 */
#include "platform/platform.h"

#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/launcher.h"
#include "platform/links.h"
#include "platform/messages.h"
#include "platform/power.h"
#include "platform/sound.h"
#include "platform/timefmt.h"

#include <QFileInfo>

Platform::Platform() = default;
Platform::~Platform() = default;

QString Platform::programFolder() const
{
    return QFileInfo(executablePath).absolutePath();
}
