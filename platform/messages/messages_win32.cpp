#include "platform/messages/messages_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <windows.h>

namespace {

// On Windows a window shown while a box waits goes on top of it: the main
// window, which its start-up timer shows while a box from the settings load is
// still up, would hide the box, and since the box is modal to the whole
// program the user would face a window that takes no clicks. A box shown with
// no window up has no owner; the window that shows becomes its owner, which
// Windows keeps below the box whatever is clicked, and the box comes back to
// the front.
class KeepInFront final : public QObject
{
public:
    explicit KeepInFront(QMessageBox &box)
        : m_box(box)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    ~KeepInFront() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        // Another box shown over this one must stay on top.
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || window->windowType() != Qt::Window)
            return false;
        // Later: the other window is placed and activated after its event.
        QMetaObject::invokeMethod(
            this,
            [this, owner = QPointer<QWidget>(window)] {
                if (!owner || !owner->isVisible() || !m_box.isVisible())
                    return;
                const auto box = reinterpret_cast<HWND>(m_box.winId());
                if (!GetWindow(box, GW_OWNER)) {
                    SetWindowLongPtrW(box, GWLP_HWNDPARENT, static_cast<LONG_PTR>(owner->winId()));
                    // A frame change makes Wine tell the X window manager too.
                    SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
                }
                m_box.raise();
                m_box.activateWindow();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QMessageBox &m_box;
};

} // namespace

int execMessageBox(QMessageBox &box)
{
    const KeepInFront keeper(box);
    return box.exec();
}
