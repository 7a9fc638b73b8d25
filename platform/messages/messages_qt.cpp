#include "platform/messages/messages_qt.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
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
        // Windows only: another box shown over this one must stay on top.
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
#endif

int execInFront(QMessageBox &box)
{
#ifdef Q_OS_WIN
    const KeepInFront keeper(box);
#endif
    return box.exec();
}

} // namespace

QtMessageBoxes::QtMessageBoxes(QString title)
    : m_title(std::move(title))
{
}

void QtMessageBoxes::showError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, m_title, errorBoxText(message), QMessageBox::Ok);
    execInFront(box);
}

void QtMessageBoxes::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok);
    execInFront(box);
}
