#include "ui/trayicon.h"

#include "ui/style.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

namespace {

// Where a tray icon without Qt's XEmbed window is a StatusNotifierItem: the
// free desktops. Elsewhere it is the system's own.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
constexpr bool dbusTrays = true;
#else
constexpr bool dbusTrays = false;
#endif

// How long a balloon stays, Qt's own default.
constexpr int balloonMsecs = 10000;

std::function<bool()> &availableProbe()
{
    static std::function<bool()> probe;
    return probe;
}

// Qt shows the icon in an XEmbed tray through a small window of its own, which
// it names so; on a StatusNotifierItem tray (D-Bus) there is no such window.
QWidget *xembedTrayIconWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys"))
            return window;
    }
    return nullptr;
}

} // namespace

TrayIcon::TrayIcon(QMenu *menu, QWidget *parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(programIcon(), parent))
{
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    m_balloonTimer.setSingleShot(true);
    m_balloonTimer.setInterval(balloonMsecs);
    connect(&m_balloonTimer, &QTimer::timeout, this, &TrayIcon::balloonGone);
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::balloonGone);
}

bool TrayIcon::available()
{
    const auto &probe = availableProbe();
    return probe ? probe() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setAvailableProbe(std::function<bool()> probe)
{
    availableProbe() = std::move(probe);
}

TrayIcon::Kind TrayIcon::kind() const
{
    if (xembedTrayIconWindow())
        return Kind::XEmbed;
    return dbusTrays ? Kind::StatusNotifier : Kind::Windows;
}

void TrayIcon::update()
{
    m_icon->setVisible(m_inTray || m_forBalloon);
}

void TrayIcon::setInTray(bool inTray)
{
    m_inTray = inTray;
    if (!inTray)
        m_forBalloon = false;
    update();
}

bool TrayIcon::showBalloon(const QString &title, const QString &text)
{
    // QSystemTrayIcon shows no balloon while the icon is hidden, and only a
    // shown icon has Qt's XEmbed window to tell the tray's kind by.
    m_icon->show();
    if (kind() == Kind::StatusNotifier) {
        update();
        return false;
    }
    m_forBalloon = true;
    m_icon->showMessage(title, text, QSystemTrayIcon::Warning, balloonMsecs);
    m_balloonTimer.start();
    return true;
}

void TrayIcon::balloonGone()
{
    m_balloonTimer.stop();
    m_forBalloon = false;
    update();
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    QWidget *iconWindow = xembedTrayIconWindow();
    if (iconWindow && iconWindow != m_xembedWindow) {
        // Qt reports a double click there for the left button only; the
        // other buttons' double clicks are caught on the way (eventFilter).
        // Every press emits an activation first, so the second press of the
        // first double click is already seen.
        m_xembedWindow = iconWindow;
        iconWindow->installEventFilter(this);
    }
    // A StatusNotifierItem host (KDE Plasma, Xfce, LXQt, GNOME with
    // AppIndicator, every Wayland session) sends one activation for a click,
    // and no double click ever comes.
    if (reason == QSystemTrayIcon::DoubleClick
        || (reason == QSystemTrayIcon::Trigger && kind() == Kind::StatusNotifier))
        Q_EMIT doubleClicked();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_xembedWindow && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
        // Later, not here: hiding the icon destroys the window this event is
        // still on its way to.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT doubleClicked(); }, Qt::QueuedConnection);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
