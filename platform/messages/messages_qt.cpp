/*
 * Each call builds its own box on the stack and blocks in execMessageBox until the user answers;
 * the answer is dropped.
 */
#include "platform/messages/messages_qt.h"

#include <QMessageBox>

QtMessageBoxes::QtMessageBoxes(QString title)
    : m_title(std::move(title))
{ }

void QtMessageBoxes::showError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, m_title, errorBoxText(message), QMessageBox::Ok);
    execMessageBox(box);
}

void QtMessageBoxes::showMessage(const QString &text)
{
    // Unlike showError, the text goes in unchanged.
    QMessageBox box(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok);
    execMessageBox(box);
}
