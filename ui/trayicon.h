#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class QMenu;
class QWidget;

// The main window's tray icon (TrayIcon1) with its menu and its balloon. The
// icon shows for two reasons, each kept on its own: the window is in the tray
// (or the settings put the icon there), or a balloon is up; it hides once
// neither holds.
class TrayIcon final : public QObject
{
    Q_OBJECT
public:
    TrayIcon(QMenu *menu, QWidget *parent);

    QSystemTrayIcon *icon() const { return m_icon; }

    // Whether a tray host is there to take the icon. Asked afresh each time:
    // a panel that starts after the program must still be found.
    static bool available();
    // Tests replace the question; an empty function restores the real one.
    static void setAvailableProbe(std::function<bool()> probe);

    // The window went to the tray (true) or came back (false); coming back
    // hides the icon, and a balloon with it.
    void setInTray(bool inTray);
    // Shows a balloon with the icon, which stays for it until the balloon is
    // gone. False where this tray shows none: a StatusNotifierItem tray would
    // hand it to the desktop's notification service, the one that just failed.
    bool showBalloon(const QString &title, const QString &text);

Q_SIGNALS:
    // The user's double click, or the one activation of a tray that knows no
    // double click.
    void doubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How the desktop shows the icon: in an XEmbed tray through a small window
    // of Qt's own; on a D-Bus tray (StatusNotifierItem) with no window; or in
    // Windows' own tray.
    enum class Kind { XEmbed, StatusNotifier, Windows };
    Kind kind() const;

    void activated(QSystemTrayIcon::ActivationReason reason);
    void balloonGone();
    void update();

    QSystemTrayIcon *m_icon;
    // Qt's own window that shows the icon in an XEmbed tray, once seen.
    QPointer<QWidget> m_xembedWindow;
    bool m_inTray = false;
    bool m_forBalloon = false;
    // Qt tells of a balloon's end only when it is clicked; it closes by itself
    // after its time, which this timer follows.
    QTimer m_balloonTimer;
};
