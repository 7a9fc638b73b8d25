#pragma once

#include <QWidget>

class QLabel;

// The reminder window.
class TForm3 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    void FormCreate();

    // Shows the window, or brings it to the front when it is already shown.
    void Show();

    QLabel *Label1 = nullptr;
};
