/*
 * Checks that enabling a running 1000 ms timer again keeps its schedule, and that disabling it
 * twice leaves it off.
 */
#include "base/timer.h"

#include <QTest>

class TestTimer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void enablingAnEnabledTimerDoesNotRestartIt()
    {
        Timer timer(nullptr, 1000);
        timer.setEnabled(true);
        QTest::qWait(300);
        timer.setEnabled(true); // must not push the first tick back
        // A restart at 300 ms would leave about 1000 ms.
        QVERIFY2(timer.remainingMs() <= 700, qPrintable(QString::number(timer.remainingMs())));
        timer.setEnabled(false);
        timer.setEnabled(false);
        QVERIFY(!timer.enabled());
    }
};

QTEST_GUILESS_MAIN(TestTimer)
#include "tst_timer.moc"
