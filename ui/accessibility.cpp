/*
 * Registers a factory that Qt asks for the accessible interface of an object. The factory picks a
 * role by class name for the windows and by an attached ClickTracker for links. A reader's press
 * goes through the tracker's click(), so it emits the same clicked() signal as the mouse.
 */
#include "ui/accessibility.h"

#include "ui/clicks.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>

namespace {

class AccessibleLink : public QAccessibleWidget
{
public:
    AccessibleLink(QWidget *widget, ClickTracker *tracker)
        : QAccessibleWidget(widget, QAccessible::Link)
        , m_tracker(tracker)
    { }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (const auto *label = qobject_cast<const QLabel *>(widget()); label && !label->text().isEmpty())
            return label->text();
        return widget()->toolTip();
    }

    QStringList actionNames() const override
    {
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            if (m_tracker)
                m_tracker->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    // The tracker belongs to the widget, not to this interface; once it is destroyed this turns
    // null and a press does nothing.
    QPointer<ClickTracker> m_tracker;
};

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // The windows are plain widgets, which a reader would otherwise take for
    // fillers inside some other window.
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("TForm2") || className == QLatin1String("TForm3")
        || className == QLatin1String("TForm4"))
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    if (ClickTracker *tracker = ClickTracker::of(widget))
        return new AccessibleLink(widget, tracker);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

void installAccessibility()
{
    // The static initialiser runs once, so creating another TForm1 does not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
}
