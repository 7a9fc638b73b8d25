#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

// A word-wrapped label that breaks its text at blanks only, as the designer's
// label does: Qt's own wrapping would also break after "http://".
class BlankWrappedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // The lines it draws, top to bottom, at its present width.
    QStringList lines() const { return linesFor(contentsRect().width() - 2 * margin()); }
    QStringList linesFor(int width) const;
    // The widest run of text between blanks: the least width that breaks no word.
    int widestWord() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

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
    void fitToTexts();

    bool m_placed = false;
};
