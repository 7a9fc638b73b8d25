#include "base/strtoint.h"

#include <QTest>

class TestStrToInt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint32>("value");
        QTest::newRow("digits") << "42" << true << 42;
        QTest::newRow("leading blanks are skipped") << "  42" << true << 42;
        QTest::newRow("a trailing blank is not") << "42 " << false << 0;
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("minus sign") << "-7" << true << -7;
        QTest::newRow("dollar hex") << "$1F" << true << 31;
        QTest::newRow("0x hex") << "0x1f" << true << 31;
        QTest::newRow("negative hex") << "-0X10" << true << -16;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << true << qint32(-2147483647 - 1);
        QTest::newRow("one past the largest") << "2147483648" << false << 0;
        QTest::newRow("one past the smallest") << "-2147483649" << false << 0;
        QTest::newRow("very long") << "99999999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("hex prefix alone") << "0x" << false << 0;
        QTest::newRow("arabic-indic digits are not ASCII digits") << QString::fromUtf8("٣") << false << 0;
        QTest::newRow("fullwidth digits") << QString::fromUtf8("１２") << false << 0;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint32, value);
        const auto parsed = parseInt32(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }
};

QTEST_GUILESS_MAIN(TestStrToInt)
#include "tst_strtoint.moc"
