#pragma once

#include <QWidget>

class QLabel;

// The About window: the maker's name, the program and its version, and the
// site's address as a link. Hidden at creation and by its close button;
// centred over the main window the first time it is shown, and left where the
// user put it after that.
class TForm4 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    void Label3Click();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void centreOverOwner();

    bool m_placed = false;
};
