/*
 * Runs the box in a nested event loop until answered.
 */
#include "platform/messages/messages_qt.h"

#include <QMessageBox>

int execMessageBox(QMessageBox &box)
{
    return box.exec();
}
