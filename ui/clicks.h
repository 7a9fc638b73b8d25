#pragma once

#include <QObject>

class QWidget;

// Makes a widget clickable like a link: a click is a press and a release of
// the left button over the widget. The second press of a double click reaches
// a widget as a double-click event, which is no press, so a double click is
// one click and opens its page once. Screen readers reach click() through the
// widget's accessible press action.
class ClickTracker : public QObject
{
    Q_OBJECT
public:
    // Watches target and lives as its child.
    explicit ClickTracker(QWidget *target);

    // The tracker of a widget made clickable, or null.
    static ClickTracker *of(const QObject *widget);

    void click();

Q_SIGNALS:
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_target;
    bool m_pressed = false;
};
