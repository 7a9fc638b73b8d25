#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// A picture stretched to fill its box, proportions not kept; transparent parts
// show the window behind it. A click on it emits clicked(); a double click is
// one click (ClickTracker).
class TImage : public QWidget
{
    Q_OBJECT
public:
    TImage(const QString &resource, const QString &tooltip, QWidget *parent);
    // Decoded at the first paint, not at start-up: the window need not wait
    // for four pictures before it can appear.
    const QPixmap &picture() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_resource;
    mutable QPixmap m_picture;
};
