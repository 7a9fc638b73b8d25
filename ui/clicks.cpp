#include "ui/clicks.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QWidget>

ClickTracker::ClickTracker(QWidget *target)
    : QObject(target)
    , m_target(target)
{
    target->installEventFilter(this);
    // Qt describes a widget for screen readers as soon as it announces a
    // change, a label's text for one, even with no reader running, and keeps
    // that description: have it made afresh, now as a link.
    if (QAccessibleInterface *known = QAccessible::queryAccessibleInterface(target))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

ClickTracker *ClickTracker::of(const QObject *widget)
{
    return widget ? widget->findChild<ClickTracker *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ClickTracker::click()
{
    Q_EMIT clicked();
}

bool ClickTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const bool click = m_pressed && mouse->button() == Qt::LeftButton
                && m_target->rect().contains(mouse->position().toPoint());
            m_pressed = false;
            if (click)
                Q_EMIT clicked();
        }
    }
    return QObject::eventFilter(watched, event);
}
