#pragma once

#include <QWidget>

// The settings window.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    void FormCreate();
};
