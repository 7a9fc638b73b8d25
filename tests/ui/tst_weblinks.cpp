// The six links (where each one leads) and the About window.

#include "app/globals.h"
#include "ui/unit1.h"
#include "ui/unit4.h"
#include "ui/weblinks.h"
#include "ui_fakes.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>
#include <siteconfig.h>

namespace {

// The siteconfig values are plain char strings, so they are decoded as UTF-8 before being joined
// to QString text.
QString cfg(const char *value)
{
    return QString::fromUtf8(value);
}

} // namespace

// Tests reach the windows through the globals Form1 and Form4 and read the outcome from the fake
// platform, whose links->opened list records the addresses asked for.
class TestWebLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around every test function and around every data row, so each
    // row starts with new windows and an empty list of opened links.
    void init();
    void cleanup();

    void linkAddresses_data();
    void linkAddresses();
    void aboutWindowTextsAndLooks();
    void aboutWindowCentredOverMainWindowFirstTimeOnly();
    void addressClick_data();
    void addressClick();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakePlatform> m_fake;
    // Built on m_fake->platform, so it is declared after m_fake: members are destroyed in reverse
    // order and the windows go first.
    std::unique_ptr<ProgramWindows> m_windows;
};

void TestWebLinks::init()
{
    QVERIFY(m_dir.isValid());
    m_fake = std::make_unique<FakePlatform>(m_dir.path());
    m_windows = std::make_unique<ProgramWindows>(m_fake->platform);
}

void TestWebLinks::cleanup()
{
    // The maker host is set outside this object, so a row's replacement would carry over into the
    // next test if it were not cleared here.
    setMakerHost(QString());
    // Same order as the member destruction: the windows were built on the fake's platform and must
    // go before it.
    m_windows.reset();
    m_fake.reset();
}

void TestWebLinks::linkAddresses_data()
{
    // clang-format off
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("makerHost"); // replaces the built-in one when set
    QTest::addColumn<QString>("address");

    const QString maker = QStringLiteral("http://") + cfg(siteconfig::makerHost);
    QTest::newRow("feedback") << QStringLiteral("feedback") << QString() << maker + QStringLiteral("/index/0-3");
    QTest::newRow("first banner: bookmaker over HTTPS with wm") << QStringLiteral("image1") << QString()
                                                                << QStringLiteral("https://")
            + cfg(siteconfig::bookmakerHost) + QStringLiteral("/?wm=") + cfg(siteconfig::bookmakerRef);
    QTest::newRow("second banner: freelance with ref") << QStringLiteral("image2") << QString()
                                                       << QStringLiteral("http://") + cfg(siteconfig::freelanceHost)
            + QStringLiteral("/?ref=") + cfg(siteconfig::freelanceRef);
    QTest::newRow("third banner: coupons with the three keys in order") << QStringLiteral("image3") << QString()
                                                                        << QStringLiteral("http://")
            + cfg(siteconfig::couponHost) + QStringLiteral("/?utm_campaign=PartnerReferral&utm_medium=site&utm_source=")
            + cfg(siteconfig::couponPartner);
    QTest::newRow("fourth banner is the feedback page") << QStringLiteral("image4") << QString() << maker + QStringLiteral("/index/0-3");
    QTest::newRow("About window address is the site's root") << QStringLiteral("root") << QString() << maker + QStringLiteral("/");
    QTest::newRow("a maker host with a port keeps it") << QStringLiteral("feedback") << QStringLiteral("127.0.0.1:8080")
                                                       << QStringLiteral("http://127.0.0.1:8080/index/0-3");
    // clang-format on
}

void TestWebLinks::linkAddresses()
{
    QFETCH(QString, link);
    QFETCH(QString, makerHost);
    QFETCH(QString, address);

    // The data rows name a link by key; a key absent from this map makes at() throw instead of
    // silently opening nothing.
    const std::map<QString, std::function<void()>> links { { QStringLiteral("feedback"), openFeedbackPage },
        { QStringLiteral("image1"), openImage1Link }, { QStringLiteral("image2"), openImage2Link },
        { QStringLiteral("image3"), openImage3Link }, { QStringLiteral("image4"), openImage4Link },
        { QStringLiteral("root"), openSiteRoot } };
    // Must come before the link is opened, as the address is checked right after. A null makerHost
    // leaves the built-in host in use.
    setMakerHost(makerHost);
    links.at(link)();

    // Checked before first() below, which must not be called on an empty list; a failed QCOMPARE
    // leaves the function.
    QCOMPARE(m_fake->links->opened.size(), 1);
    // FullyEncoded compares the address with its percent-encoding intact rather than a prettified
    // form.
    QCOMPARE(m_fake->links->opened.first().toString(QUrl::FullyEncoded), address);
    QVERIFY(m_fake->messages->messages.isEmpty());
}

void TestWebLinks::aboutWindowTextsAndLooks()
{
    const QString address = cfg(siteconfig::siteAddress);
    // Label2 is expected to show the address with a slash added and Label3 to show it without one,
    // so the configured value itself must not end in a slash.
    QVERIFY(!address.endsWith(QLatin1Char('/')));

    QCOMPARE(Form4->windowTitle(), QStringLiteral("О программе"));
    QVERIFY(!Form4->isVisible());
    QCOMPARE(Form4->size(), QSize(259, 185));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(Form4->minimumSize(), Form4->maximumSize());

    QCOMPARE(Form4->Label1->text(), cfg(siteconfig::makerName) + QStringLiteral(" 2013"));
    QCOMPARE(Form4->Label1->pos(), QPoint(4, 8));
    QCOMPARE(Form4->Label1->font().pixelSize(), 24);
    QVERIFY(Form4->Label1->font().bold() && Form4->Label1->font().italic());
    QVERIFY(!Form4->Label1->isEnabled());

    QCOMPARE(Form4->Label2->text(),
        QStringLiteral("Программа: Ноктавель Версия: 3.2   Официальный сайт: ") + address + QLatin1Char('/'));
    QCOMPARE(Form4->Label2->geometry(), QRect(8, 56, 241, 97));
    QVERIFY(Form4->Label2->wordWrap());
    QCOMPARE(Form4->Label2->font().pixelSize(), 19);
    QVERIFY(!Form4->Label2->isEnabled());

    QCOMPARE(Form4->Label3->text(), address);
    QCOMPARE(Form4->Label3->geometry(), QRect(108, 165, 137, 14));
    QCOMPARE(Form4->Label3->font().pixelSize(), 12);
    QVERIFY(Form4->Label3->font().underline());
    QCOMPARE(Form4->Label3->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
    QCOMPARE(Form4->Label3->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(Form4->Label3->isEnabled());
}

void TestWebLinks::aboutWindowCentredOverMainWindowFirstTimeOnly()
{
    Form1->move(200, 150);
    Form1->show();
    // Frame positions are only meaningful once the window system has shown the window, so the
    // centre is read after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(Form1));

    Form4->show();
    const QPoint mainCentre = Form1->frameGeometry().center();
    const QPoint aboutCentre = Form4->frameGeometry().center();
    // Whole-pixel centres of odd and even sizes can differ by a rounding step, so one pixel in
    // total over both axes is allowed.
    QVERIFY2((mainCentre - aboutCentre).manhattanLength() <= 1,
        qPrintable(QStringLiteral("main centre %1,%2, About centre %3,%4")
                       .arg(mainCentre.x())
                       .arg(mainCentre.y())
                       .arg(aboutCentre.x())
                       .arg(aboutCentre.y())));

    // The user moves it and closes it; the main window moves on.
    Form4->move(20, 30);
    Form4->close();
    QVERIFY(!Form4->isVisible());
    // The main window moves so that centring again would give a different position from 20,30 and
    // be noticed.
    Form1->move(500, 400);

    Form4->show();
    QCOMPARE(Form4->pos(), QPoint(20, 30));
}

void TestWebLinks::addressClick_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releaseAt"); // in Label3's coordinates
    QTest::addColumn<bool>("opens");

    QTest::newRow("left click opens the site") << Qt::LeftButton << QPoint(5, 5) << true;
    // Label3 is 14 pixels high, so y = 40 lies below it.
    QTest::newRow("released off the label opens nothing") << Qt::LeftButton << QPoint(5, 40) << false;
    QTest::newRow("right click opens nothing") << Qt::RightButton << QPoint(5, 5) << false;
}

void TestWebLinks::addressClick()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(bool, opens);

    Form4->show();
    // The press lands inside the label in every row; the rows vary the button and the release
    // point.
    QTest::mousePress(Form4->Label3, button, {}, QPoint(5, 5));
    QTest::mouseRelease(Form4->Label3, button, {}, releaseAt);

    const QList<QUrl> root { QUrl(QStringLiteral("http://") + cfg(siteconfig::makerHost) + QLatin1Char('/')) };
    // Comparing the whole list catches a wrong address, a second opening and an unwanted one
    // alike.
    QCOMPARE(m_fake->links->opened, opens ? root : QList<QUrl>());
}

// Creates a QApplication, which the real widgets shown here need.
QTEST_MAIN(TestWebLinks)
#include "tst_weblinks.moc"
