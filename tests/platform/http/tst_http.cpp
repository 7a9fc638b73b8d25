// The update check against a real server on 127.0.0.1: the HTTP client
// (request bytes, cookies, limits, failures) and the check's outcomes. Linux
// runs it against the libcurl client, Windows against the Winsock one: the
// same bytes are expected of both.

#include "app/globals.h"
#include "base/apperror.h"
#ifdef Q_OS_WIN
#include "platform/http/http_win32.h"
#else
#include "platform/http/http_curl.h"
#endif
#include "tinyhttpserver.h"
#include "ui/weblinks.h"
#include "ui_fakes.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

#ifdef Q_OS_WIN
using SystemHttpClient = WinsockHttpClient;
#else
using SystemHttpClient = CurlHttpClient;
#endif

// The folder of this path, /Dlaobnov, is what the cookie rows below build on: it is the default
// path of a cookie set without Path.
const QByteArray markerPath = "/Dlaobnov/noktavel.txt";

// Set-Cookie values, each with the seconds after the start at which it comes.
using CookieSteps = QList<QPair<int, QByteArray>>;

// The request the check must send, byte for byte; cookie is the Cookie
// header's value, or empty for none.
QByteArray expectedRequest(const QByteArray &hostAndPort, const QByteArray &cookie = {})
{
    // The order, spelling and spacing of the headers are all part of the expectation, as the whole
    // text is compared at once. A header that a client library adds of its own accord, or one it
    // moves, fails the test.
    QByteArray r = "GET " + markerPath
        + " HTTP/1.1\r\n"
          "Host: "
        + hostAndPort
        + "\r\n"
          "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
          "Accept-Encoding: identity\r\n"
          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    if (!cookie.isEmpty())
        r += "Cookie: " + cookie + "\r\n";
    return r + "\r\n";
}

QByteArray ok(const QByteArray &body, const QByteArrayList &headers = {})
{
    return TinyHttpServer::reply(200, "OK", headers, body);
}

// There is no Content-Length here: the end of the body has to come from the chunk framing alone.
const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";

// A chunked body on the wire: a first chunk "x", then sizeLine with its CR LF,
// then after.
QByteArray afterAFirstChunk(const QByteArray &sizeLine, const QByteArray &after)
{
    // The valid first chunk puts a byte in the body before the size line under test. With the size
    // line "1" and "y\r\n0\r\n\r\n" after it, a reader that takes the line gives "xy".
    return "1\r\nx\r\n" + sizeLine + "\r\n" + after;
}

// How a chunked reply ends when it is refused: as over the body limit, as
// malformed, or (libcurl, whose reasons are its own) refused either way.
const QString tooLarge = QStringLiteral("<too large>");
const QString badChunk = QStringLiteral("<bad chunk>");
const QString cutShort = QStringLiteral("<cut short>");
const QString refused = QStringLiteral("<refused>");

const QString tooLargeText = QStringLiteral("The reply is larger than %1 bytes").arg(httplimits::maxBodyBytes);

// Which of the refusals above the Winsock reader's message is; the message
// itself when it is none of them.
QString refusalOf(const AppError &e)
{
    // The messages are matched whole. One that is none of the three comes back as it is, so a
    // failed comparison shows what was raised.
    if (e.message() == tooLargeText)
        return tooLarge;
    if (e.message() == QLatin1String("Bad chunk in the reply"))
        return badChunk;
    if (e.message() == QLatin1String("The reply was cut short"))
        return cutShort;
    return e.message();
}

} // namespace

// Some tests go over a real connection, through get() or the whole checkForUpdates(), with a
// TinyHttpServer made in the test; others call CookieJar, parseCookieDate(), readChunkedBody() or
// decodeHttpBody() directly. init() gives each test and data row a new client and new fakes, so
// cookies and recorded messages don't pass from one row to the next.
class TestHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void requestIsExactlyTheIndyHeadersInOrder();
    void updateCheckOutcomes_data();
    void updateCheckOutcomes();
    void refusedConnectionEndsSilently();
    void silentServerEndsWithinTheTotalTimeout();
    void cookiesComeBackWithLaterChecks_data();
    void cookiesComeBackWithLaterChecks();
    void cookieWithAControlCharacterIsNotKept_data();
    void cookieWithAControlCharacterIsNotKept();
    void cookieJarLimits_data();
    void cookieJarLimits();
    void cookieAttributes_data();
    void cookieAttributes();
    void aFloodOfCookiesLeavesLaterChecksWorking();
    void cookieDates_data();
    void cookieDates();
    void bodySizeLimit_data();
    void bodySizeLimit();
    void chunkSizeLines_data();
    void chunkSizeLines();
    void chunkSizeLinesInTheWinsockReader_data();
    void chunkSizeLinesInTheWinsockReader();
    void bodyDecoding_data();
    void bodyDecoding();
    void cp1251TableAgreesWithTheCodec();

private:
    // Fetches the marker from server through the client under test and gives the decoded body;
    // failures come out as AppError.
    QString get(TinyHttpServer &server);
    static void addChunkSizeRows();

    QTemporaryDir m_dir;
    std::unique_ptr<FakePlatform> m_fake;
    std::unique_ptr<SystemHttpClient> m_client;
};

void TestHttp::initTestCase()
{
    // Every request goes straight to 127.0.0.1: were the proxy variables
    // honoured, each would go to a port where nothing listens and fail.
    const QByteArray deadProxy = "http://127.0.0.1:" + QByteArray::number(TinyHttpServer::closedPort());
    // Several spellings are set because libcurl takes http_proxy in lower case but all_proxy in
    // either.
    for (const char *name : { "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" })
        qputenv(name, deadProxy);
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    QVERIFY(m_dir.isValid());
}

void TestHttp::init()
{
    m_fake = std::make_unique<FakePlatform>(m_dir.path());
    auto client = std::make_unique<SystemHttpClient>();
    m_fake->platform.http = std::move(client);
    // The platform is a member of m_fake, so the pointer handed over here is good until cleanup()
    // resets m_fake. The client goes in first, so that it is there when the platform is set.
    setPlatform(&m_fake->platform);
}

void TestHttp::cleanup()
{
    // A host set by one test would otherwise be the target of the next. The platform pointer is
    // cleared before m_fake is destroyed, so it isn't left pointing at a dead object.
    setMakerHost(QString());
    setPlatform(nullptr);
    m_fake.reset();
}

QString TestHttp::get(TinyHttpServer &server)
{
    return m_fake->platform.http->get(QString::fromLatin1(server.hostAndPort()), QString::fromLatin1(markerPath));
}

void TestHttp::requestIsExactlyTheIndyHeadersInOrder()
{
    TinyHttpServer server;
    QVERIFY(server.isListening());
    server.queueReply(ok("1"));
    QCOMPARE(get(server), QStringLiteral("1"));
    const QByteArrayList requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first(), expectedRequest(server.hostAndPort()));
}

// Each row gives a raw reply, the text the memo must hold afterwards and the visible outcome. The
// rows put the line between no update and an update at three characters, counted after decoding,
// after the cut at a NUL and after line breaks have become CR LF: "1\r\n" has 3 and gives the
// message, "12\r\n" has 4 and opens the news page.
void TestHttp::updateCheckOutcomes_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("memo3");
    QTest::addColumn<QString>("outcome"); // "news", "message" or "nothing"

    // Must equal the memo's starting text in updateCheckOutcomes(), since it stands for a memo
    // left alone.
    const QString old = QStringLiteral("old\r\ntext");
    QTest::newRow("one digit is no update") << ok("1") << QStringLiteral("1") << QStringLiteral("message");
    QTest::newRow("a digit and LF becomes 3 characters") << ok("1\n") << QStringLiteral("1\r\n") << QStringLiteral("message");
    QTest::newRow("a digit and a lone CR becomes 3 characters") << ok("1\r") << QStringLiteral("1\r\n") << QStringLiteral("message");
    QTest::newRow("a second line is an update") << ok("1\r\nx") << QStringLiteral("1\r\nx") << QStringLiteral("news");
    QTest::newRow("two digits and CR LF is an update") << ok("12\r\n") << QStringLiteral("12\r\n") << QStringLiteral("news");
    QTest::newRow("mixed breaks all become CR LF") << ok("a\nb\rc\r\n") << QStringLiteral("a\r\nb\r\nc\r\n") << QStringLiteral("news");
    // A 204 has no body and so comes without Content-Length; the check counts it as an empty text
    // and clears the memo.
    QTest::newRow("empty 204 is no update") << TinyHttpServer::reply(204, "No Content", {}, {}, false) << QString() << QStringLiteral("message");
    QTest::newRow("an HTML page served as success is an update")
        << ok("<html><body>Not here</body></html>", { "Content-Type: text/html; charset=utf-8" })
        << QStringLiteral("<html><body>Not here</body></html>") << QStringLiteral("news");
    QTest::newRow("three Cyrillic letters in cp1251 are no update")
        << ok("\xC4\xE0\xE0", { "Content-Type: text/plain" }) << QStringLiteral("Даа") << QStringLiteral("message");
    QTest::newRow("404 changes nothing") << TinyHttpServer::reply(404, "Not Found", { "Content-Type: text/html" },
        "<html>404</html>") << old << QStringLiteral("nothing");
    // The body "1" would give the message if the status were passed over, and the second queued
    // reply would give the news if Location were followed. Neither may happen.
    QTest::newRow("301 is not followed") << TinyHttpServer::reply(301, "Moved Permanently", { "Location: /moved.txt" },
        "1") << old << QStringLiteral("nothing");
    QTest::newRow("500 changes nothing") << TinyHttpServer::reply(500, "Internal Server Error", {}, "12345") << old << QStringLiteral("nothing");
    QTest::newRow("a 2 MiB body changes nothing") << ok(QByteArray(2 * 1024 * 1024, 'x')) << old << QStringLiteral("nothing");
    // The length is given because a QByteArray made from a plain literal would stop at the first
    // NUL.
    QTest::newRow("1 and NULs counts as 1, as in the text box") << ok(QByteArray("1\0\0\0", 4)) << QStringLiteral("1") << QStringLiteral("message");
    QTest::newRow("nothing after the first NUL counts") << ok(QByteArray("12\0\r\nnews", 9)) << QStringLiteral("12") << QStringLiteral("message");
    // The first chunk is the 3 bytes "1", CR, LF and the second is "x", so the text is "1\r\nx", 4
    // characters. The line break inside the data must not be taken for the end of the chunk.
    QTest::newRow("a chunked body is read whole")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                      "3\r\n1\r\n\r\n1;ext=1\r\nx\r\n0\r\n\r\n")
        << QStringLiteral("1\r\nx") << QStringLiteral("news");
    QTest::newRow("an interim 100 Continue is passed over")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") + ok("1") << QStringLiteral("1") << QStringLiteral("message");
    // Content-Length promises 100 bytes and 5 come before the close. Those 5 characters would pass
    // for an update if a short body were let through.
    QTest::newRow("a body cut short changes nothing")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n12345") << old
        << QStringLiteral("nothing");
    // clang-format on
}

void TestHttp::updateCheckOutcomes()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, memo3);
    QFETCH(QString, outcome);

    TinyHttpServer server;
    QVERIFY(server.isListening());
    server.queueReply(reply);
    // Had a redirect been followed, this second reply would show as an update.
    server.queueReply(ok("redirected"));
    setMakerHost(QString::fromLatin1(server.hostAndPort()));

    QString memo = QStringLiteral("old\r\ntext");
    checkForUpdates(memo, QStringLiteral("1\r\n"));

    // One request: the redirect isn't followed and a failed check isn't tried again. The spare
    // reply stays in the queue.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(memo, memo3);
    const QList<QUrl> news { QUrl(QStringLiteral("http://") + QString::fromLatin1(server.hostAndPort())
        + QStringLiteral("/news/noktavel/2013-01-17-8")) };
    QCOMPARE(m_fake->links->opened, outcome == QLatin1String("news") ? news : QList<QUrl>());
    QCOMPARE(m_fake->messages->messages,
        outcome == QLatin1String("message") ? QStringList { QStringLiteral("Обновлений нет!") } : QStringList());
    QCOMPARE(m_fake->messages->errors, QStringList());
}

void TestHttp::refusedConnectionEndsSilently()
{
    setMakerHost(QStringLiteral("127.0.0.1:%1").arg(TinyHttpServer::closedPort()));
    QString memo = QStringLiteral("kept");
    checkForUpdates(memo, QStringLiteral("1\r\n"));
    QCOMPARE(memo, QStringLiteral("kept"));
    QVERIFY(m_fake->links->opened.isEmpty());
    QVERIFY(m_fake->messages->messages.isEmpty());
    QVERIFY(m_fake->messages->errors.isEmpty());
}

// The server takes the request and holds the connection open, so the check can return just through
// its own time limit. The time it took is logged and not compared.
void TestHttp::silentServerEndsWithinTheTotalTimeout()
{
    TinyHttpServer server; // nothing queued: accepts and never answers
    QVERIFY(server.isListening());
    setMakerHost(QString::fromLatin1(server.hostAndPort()));

    QString memo = QStringLiteral("kept");
    QElapsedTimer clock;
    clock.start();
    checkForUpdates(memo, QStringLiteral("1\r\n"));
    qInfo("A server that never answers: the check gave up after %lld ms", static_cast<long long>(clock.elapsed()));

    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(memo, QStringLiteral("kept"));
    QVERIFY(m_fake->links->opened.isEmpty());
    QVERIFY(m_fake->messages->messages.isEmpty());
}

// A row runs one request for each reply. A cookie set by reply n can show up from request n + 1
// on, which is why the first entry of cookieSent is empty throughout. Both lists need the same
// length, with {} for a reply that sets nothing.
void TestHttp::cookiesComeBackWithLaterChecks_data()
{
    // clang-format off
    QTest::addColumn<QList<QByteArrayList>>("setCookies"); // Set-Cookie values of each reply
    QTest::addColumn<QByteArrayList>("cookieSent"); // Cookie value of each request, "" for none

    QTest::newRow("a session cookie comes back with the second check")
        << QList<QByteArrayList> { { "sid=abc; Path=/; HttpOnly" }, {}, {} }
        << QByteArrayList { "", "sid=abc", "sid=abc" };
    QTest::newRow("without Path it belongs to the marker's folder") << QList<QByteArrayList> { { "v=1" }, {} } << QByteArrayList { "", "v=1" };
    QTest::newRow("a longer path goes first") << QList<QByteArrayList> { { "a=1; Path=/", "b=2; Path=/Dlaobnov" }, {} } << QByteArrayList { "", "b=2; a=1" };
    QTest::newRow("a later reply replaces the value") << QList<QByteArrayList> { { "sid=1; Path=/" },
        { "sid=2; Path=/" }, {} } << QByteArrayList { "", "sid=1", "sid=2" };
    QTest::newRow("Max-Age=0 deletes it") << QList<QByteArrayList> { { "sid=1; Path=/" }, { "sid=; Path=/; Max-Age=0" },
        {} } << QByteArrayList { "", "sid=1", "" };
    QTest::newRow("an Expires in the past deletes it")
        << QList<QByteArrayList> { { "sid=1; Path=/" }, { "sid=1; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT" }, {} }
        << QByteArrayList { "", "sid=1", "" };
    QTest::newRow("a far Expires keeps it")
        << QList<QByteArrayList> { { "sid=1; Path=/; Expires=Fri, 01 Jan 2100 00:00:00 GMT" }, {} }
        << QByteArrayList { "", "sid=1" };
    // /Dlaob is a prefix of /Dlaobnov/noktavel.txt as text, but the next character is "n" and not
    // a slash, so the path doesn't match.
    QTest::newRow("a path that ends mid-folder is not sent") << QList<QByteArrayList> { { "p=1; Path=/Dlaob" }, {} } << QByteArrayList { "", "" };
    QTest::newRow("another path is not sent") << QList<QByteArrayList> { { "n=1; Path=/news" }, {} } << QByteArrayList { "", "" };
    QTest::newRow("a Secure cookie is not sent over plain HTTP") << QList<QByteArrayList> { { "s=1; Path=/; Secure" }, {} } << QByteArrayList { "", "" };
    QTest::newRow("a cookie for another site is refused") << QList<QByteArrayList> { { "o=1; Path=/; Domain=other.example" }, {} } << QByteArrayList { "", "" };
    QTest::newRow("a cookie set by a 404 still counts") << QList<QByteArrayList> { { "e=1; Path=/" }, {} } << QByteArrayList { "", "e=1" };
    // The cookie with the CR is dropped whole, while ok=1 from the same reply is kept: one bad
    // cookie doesn't spoil its neighbours.
    QTest::newRow("a bare CR in a value cannot add a header to the next request")
        << QList<QByteArrayList> { { "sid=1\rX-Injected: yes; Path=/", "ok=1; Path=/" }, {} }
        << QByteArrayList { "", "ok=1" };
    // clang-format on
}

void TestHttp::cookiesComeBackWithLaterChecks()
{
    QFETCH(QList<QByteArrayList>, setCookies);
    QFETCH(QByteArrayList, cookieSent);

    TinyHttpServer server;
    QVERIFY(server.isListening());
    // The data tag picks the status: a row whose name contains "404" gets 404 replies, so such
    // names can't be changed or reused freely.
    const bool notFound = QByteArray(QTest::currentDataTag()).contains("404");
    for (const QByteArrayList &cookies : setCookies) {
        QByteArrayList headers;
        for (const QByteArray &c : cookies)
            headers << "Set-Cookie: " + c;
        server.queueReply(notFound ? TinyHttpServer::reply(404, "Not Found", headers, "x") : ok("1", headers));
    }
    for (qsizetype i = 0; i < setCookies.size(); ++i) {
        // A 404 raises in get(), and its cookies must have been stored all the same. An error in
        // another row fails the test.
        try {
            get(server);
        } catch (const AppError &) {
            QVERIFY(notFound);
        }
    }
    const QByteArrayList requests = server.requests();
    QCOMPARE(requests.size(), cookieSent.size());
    for (qsizetype i = 0; i < requests.size(); ++i)
        QCOMPARE(requests.at(i), expectedRequest(server.hostAndPort(), cookieSent.at(i)));
}

void TestHttp::cookieWithAControlCharacterIsNotKept_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("setCookie");
    QTest::addColumn<QByteArray>("sent"); // the Cookie header a later request carries

    QTest::newRow("a clean cookie is kept") << QByteArray("a=1; Path=/") << QByteArray("a=1");
    QTest::newRow("CR in the value") << QByteArray("a=1\rX: 2; Path=/") << QByteArray();
    QTest::newRow("LF in the value") << QByteArray("a=1\nX: 2") << QByteArray();
    // Five bytes: a, =, 1, NUL and 2. Without the length the array would end at the NUL and look
    // like a clean a=1.
    QTest::newRow("NUL in the value") << QByteArray("a=1\0" "2", 5) << QByteArray();
    // Some literals are split after an escape because the next character would be read as part of
    // it: "\x012" is the one character 0x12.
    QTest::newRow("another C0 character in the value") << QByteArray("a=1\x01" "2") << QByteArray();
    QTest::newRow("a tab inside the value") << QByteArray("a=1\t2; Path=/") << QByteArray();
    QTest::newRow("DEL in the value") << QByteArray("a=1\x7F") << QByteArray();
    QTest::newRow("CR in the name") << QByteArray("a\rX=1") << QByteArray();
    QTest::newRow("ESC in the name") << QByteArray("a\x1B" "b=1") << QByteArray();
    QTest::newRow("a control character in an attribute") << QByteArray("a=1; Path=/; HttpOnly\x01") << QByteArray();
    QTest::newRow("a tab between attributes is only a blank") << QByteArray("a=1;\tPath=/;\tHttpOnly") << QByteArray("a=1");
    // clang-format on
}

void TestHttp::cookieWithAControlCharacterIsNotKept()
{
    QFETCH(QByteArray, setCookie);
    QFETCH(QByteArray, sent);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    CookieJar jar;
    jar.setCookie(setCookie, QStringLiteral("127.0.0.1"), QStringLiteral("/"), now);
    QCOMPARE(jar.cookieHeader(QStringLiteral("127.0.0.1"), QStringLiteral("/x"), now), sent);

    // A bad cookie of an existing name leaves the one held alone.
    jar.setCookie("a=old; Path=/", QStringLiteral("127.0.0.1"), QStringLiteral("/"), now);
    // A clean cookie replaces a=old and comes back as a=1; a refused one must change nothing, not
    // even delete the cookie of that name, so a=old is expected.
    jar.setCookie(setCookie, QStringLiteral("127.0.0.1"), QStringLiteral("/"), now);
    QCOMPARE(jar.cookieHeader(QStringLiteral("127.0.0.1"), QStringLiteral("/x"), now),
        sent.isEmpty() ? QByteArray("a=old") : sent);
}

void TestHttp::cookieJarLimits_data()
{
    // clang-format off
    // Each step: a Set-Cookie value, set that many seconds after the start.
    QTest::addColumn<CookieSteps>("steps");
    QTest::addColumn<int>("at"); // seconds after the start of the later request
    QTest::addColumn<QByteArrayList>("kept"); // the names sent, in order

    // The end is left out: fill(0, 3) sets c0, c1 and c2, in that order and at second 0. names()
    // below gives the matching names.
    const auto fill = [](int from, int to) {
        CookieSteps steps;
        for (int i = from; i < to; ++i)
            steps.append({ 0, "c" + QByteArray::number(i) + "=1" });
        return steps;
    };
    const auto names = [](int from, int to) {
        QByteArrayList list;
        for (int i = from; i < to; ++i)
            list << "c" + QByteArray::number(i);
        return list;
    };
    const int max = int(CookieJar::maxCookies);

    QTest::newRow("a full jar keeps all") << fill(0, max) << 0 << names(0, max);
    // Here max + 1 cookies are set, numbered 0 to max. Number 0 goes, and 1 to max stay.
    QTest::newRow("one more drops the oldest") << fill(0, max + 1) << 0 << names(1, max + 1);
    {
        auto steps = fill(0, max);
        steps.append({ 0, "c0=2" }); // a new value, the same cookie: it stays the oldest
        // The jar is still full at this point, so the newcomer pushes one out. Were c0 counted as
        // new after its replacement, c1 would go instead.
        steps.append({ 0, "c" + QByteArray::number(max) + "=1" });
        QTest::newRow("a replaced cookie keeps its age") << steps << 0 << names(1, max + 1);
    }
    {
        // The jar is filled by max - 1 cookies and "short". When "late" comes at second 10,
        // "short" has run out at second 5, so dropping it is enough and c0 stays.
        auto steps = fill(0, max - 1);
        steps.append({ 0, "short=1; Max-Age=5" });
        steps.append({ 10, "late=1" });
        QByteArrayList kept = names(0, max - 1);
        kept << "late";
        QTest::newRow("an expired cookie makes room before the oldest") << steps << 10 << kept;
    }
    // The rows put the limit on name and value together, without the "=": "b" and a value of room
    // + 1 = maxCookieBytes - 1 bytes come to exactly maxCookieBytes. The "; Path=/" added by
    // cookieJarLimits() isn't counted.
    const int room = int(CookieJar::maxCookieBytes) - 2; // the name "b" and the "=" aside
    QTest::newRow("a cookie of the largest size is kept") << CookieSteps { { 0, "b=" + QByteArray(room + 1, 'v') } } << 0 << QByteArrayList { "b" };
    QTest::newRow("one byte more is not kept") << CookieSteps { { 0, "b=" + QByteArray(room + 2, 'v') } } << 0 << QByteArrayList {};
    // clang-format on
}

void TestHttp::cookieJarLimits()
{
    QFETCH(CookieSteps, steps);
    QFETCH(int, at);
    QFETCH(QByteArrayList, kept);
    const QString host = QStringLiteral("127.0.0.1");
    const QDateTime start = QDateTime::currentDateTimeUtc();
    CookieJar jar;
    for (const auto &[seconds, setCookie] : steps)
        jar.setCookie(setCookie + "; Path=/", host, QStringLiteral("/"), start.addSecs(seconds));
    QByteArrayList sent;
    const QByteArray header = jar.cookieHeader(host, QStringLiteral("/"), start.addSecs(at));
    // An empty header still splits into one empty piece, which the test below skips; the list then
    // stays empty, as the row of the over-long cookie expects.
    for (const QByteArray &pair : header.split(';')) {
        if (!pair.trimmed().isEmpty())
            sent << pair.trimmed().split('=').first();
    }
    QCOMPARE(sent, kept);
}

void TestHttp::cookieAttributes_data()
{
    // Each cookie is set by a reply from www.example.ru to /Dlaobnov/noktavel.txt.
    QTest::addColumn<QByteArray>("setCookie");
    QTest::addColumn<QString>("host"); // of the later request
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("sent"); // its Cookie header

    const QString home = QStringLiteral("www.example.ru");
    const QString shop = QStringLiteral("shop.example.ru");
    const QString folder = QStringLiteral("/Dlaobnov/x");
    const QByteArray past = "Thu, 01 Jan 1970 00:00:01 GMT";
    const QByteArray far = "Fri, 01 Jan 2100 00:00:00 GMT";
    // clang-format off
    QTest::newRow("a value may hold =") << QByteArray("a=b=c") << home << folder << QByteArray("a=b=c");
    QTest::newRow("blanks round the name and value go") << QByteArray(" a = 1 ; Path=/") << home << folder << QByteArray("a=1");
    QTest::newRow("an empty value is a cookie") << QByteArray("a=") << home << folder << QByteArray("a=");
    QTest::newRow("no = is no cookie") << QByteArray("a; Path=/") << home << folder << QByteArray();
    QTest::newRow("an empty name is no cookie") << QByteArray("=1; Path=/") << home << folder << QByteArray();
    QTest::newRow("without Domain not to another host") << QByteArray("a=1; Path=/") << shop << folder << QByteArray();
    QTest::newRow("without Domain not to a subdomain") << QByteArray("a=1; Path=/") << QStringLiteral("m.www.example.ru") << folder << QByteArray();
    QTest::newRow("Domain reaches a sibling host") << QByteArray("a=1; Domain=example.ru") << shop << folder << QByteArray("a=1");
    QTest::newRow("a leading dot and capitals in Domain") << QByteArray("a=1; Domain=.EXAMPLE.ru") << shop << folder << QByteArray("a=1");
    QTest::newRow("an empty Domain leaves it host-only") << QByteArray("a=1; Domain=") << shop << folder << QByteArray();
    QTest::newRow("an empty Domain keeps the cookie") << QByteArray("a=1; Domain=") << home << folder << QByteArray("a=1");
    QTest::newRow("a Domain that only ends like the host") << QByteArray("a=1; Domain=ample.ru") << home << folder << QByteArray();
    QTest::newRow("a Domain of a whole top-level domain") << QByteArray("a=1; Domain=ru") << home << folder << QByteArray();
    QTest::newRow("a later bad Domain refuses all") << QByteArray("a=1; Domain=example.ru; Domain=other.ru") << home << folder << QByteArray();
    // The cookie must not go to /news, and the next row shows that it isn't lost: it gets the
    // default path /Dlaobnov, as if Path were missing.
    QTest::newRow("a Path without a slash is passed over") << QByteArray("a=1; Path=news") << home << QStringLiteral("/news") << QByteArray();
    QTest::newRow("the folder is the path when Path is passed over") << QByteArray("a=1; Path=news") << home << folder << QByteArray("a=1");
    // Max-Age decides whatever the order. Here it gives an hour against a date in 1970; the next
    // row has them the other way round, with Max-Age=0 against the year 2100.
    QTest::newRow("Max-Age wins over a later Expires in the past") << "a=1; Max-Age=3600; Expires=" + past << home << folder << QByteArray("a=1");
    QTest::newRow("Max-Age wins over an earlier Expires far off") << "a=1; Expires=" + far + "; Max-Age=0" << home << folder << QByteArray();
    QTest::newRow("a negative Max-Age is expired") << "a=1; Max-Age=-1; Expires=" + far << home << folder << QByteArray();
    QTest::newRow("a Max-Age that is no number leaves Expires") << "a=1; Max-Age=soon; Expires=" + past << home << folder << QByteArray();
    // The two values that can't be read neither stop the search nor clear the date between them.
    // If the last one did, a=1 would be a session cookie and would be sent.
    QTest::newRow("an Expires that is no date is passed over") << "a=1; Expires=soon; Expires=" + past + "; Expires=never" << home << folder << QByteArray();
    QTest::newRow("attribute names in any case") << QByteArray("a=1; PATH=/news; SECURE") << home << QStringLiteral("/news") << QByteArray();
    // clang-format on
}

void TestHttp::cookieAttributes()
{
    QFETCH(QByteArray, setCookie);
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(QByteArray, sent);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    CookieJar jar;
    jar.setCookie(setCookie, QStringLiteral("www.example.ru"), QStringLiteral("/Dlaobnov/noktavel.txt"), now);
    QCOMPARE(jar.cookieHeader(host, path, now), sent);
}

// Thousands of cookies from one reply must not make the next request too
// large for a server that, like most, takes request heads of up to 8 KiB.
void TestHttp::aFloodOfCookiesLeavesLaterChecksWorking()
{
    TinyHttpServer server;
    QVERIFY(server.isListening());
    server.setMaxRequestHead(8 * 1024);
    // Sent back whole, 3000 cookies would make a header of some 25 KB, three times the limit set
    // above: c1000 to c2999 alone take 9 bytes each with the "; " between them.
    QByteArrayList flood;
    for (int i = 0; i < 3000; ++i)
        flood << "Set-Cookie: c" + QByteArray::number(i) + "=1; Path=/";
    // The second and third replies set no cookies, so what the later requests carry comes from the
    // flood. A 431 would leave the queue alone and get() wouldn't give "1".
    server.queueReply(ok("1", flood));
    server.queueReply(ok("1"));
    server.queueReply(ok("1"));
    QCOMPARE(get(server), QStringLiteral("1"));
    QCOMPARE(get(server), QStringLiteral("1"));
    QCOMPARE(get(server), QStringLiteral("1"));

    // The newest cookies are the ones kept.
    QByteArray newest;
    for (int i = 3000 - int(CookieJar::maxCookies); i < 3000; ++i)
        newest += (newest.isEmpty() ? "" : "; ") + ("c" + QByteArray::number(i) + "=1");
    const QByteArrayList requests = server.requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(1), expectedRequest(server.hostAndPort(), newest));
}

void TestHttp::cookieDates_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("utc"); // ISO date and time, empty for no date

    QTest::newRow("RFC 1123") << QByteArray("Fri, 01 Jan 2100 00:00:00 GMT") << QStringLiteral("2100-01-01T00:00:00");
    // Two-digit years from 70 up belong to the 1900s and those under 70 to the 2000s: 70 is 1970
    // here, and 30 and 69 further down are 2030 and 2069.
    QTest::newRow("RFC 850 with a two-digit year") << QByteArray("Thursday, 01-Jan-70 00:00:01 GMT") << QStringLiteral("1970-01-01T00:00:01");
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << QStringLiteral("1994-11-06T08:49:37");
    QTest::newRow("dashes and a month in capitals") << QByteArray("Wed, 09-JUN-2021 10:18:14 GMT") << QStringLiteral("2021-06-09T10:18:14");
    QTest::newRow("a year under 70 is this century") << QByteArray("1 Mar 30 12:00:00") << QStringLiteral("2030-03-01T12:00:00");
    QTest::newRow("no time") << QByteArray("Fri, 01 Jan 2100") << QString();
    QTest::newRow("no year") << QByteArray("Fri, 01 Jan 10:00:00 GMT") << QString();
    // Day 31 is in range taken alone; the date as a whole has to exist in the calendar.
    QTest::newRow("the 31st of February") << QByteArray("31 Feb 2030 10:00:00") << QString();
    QTest::newRow("hour 24") << QByteArray("01 Jan 2030 24:00:00") << QString();
    QTest::newRow("before 1601") << QByteArray("01 Jan 1600 10:00:00") << QString();
    QTest::newRow("69 is the last year of this century") << QByteArray("01 Jan 69 10:00:00") << QStringLiteral("2069-01-01T10:00:00");
    // Four digits can't be a day, so 2030 is passed on to the year and 01 is still free to be the
    // day.
    QTest::newRow("the year first: its digits are not a day") << QByteArray("2030 Jan 01 10:00:00") << QStringLiteral("2030-01-01T10:00:00");
    QTest::newRow("one-digit time fields, a zone stuck on") << QByteArray("01 Jan 2030 1:2:3GMT") << QStringLiteral("2030-01-01T01:02:03");
    QTest::newRow("a later time does not replace the first") << QByteArray("01 Jan 2030 10:00:00 11:00:00") << QStringLiteral("2030-01-01T10:00:00");
    QTest::newRow("three-digit hour is no time") << QByteArray("01 Jan 2030 100:00:00") << QString();
    QTest::newRow("minute 60") << QByteArray("01 Jan 2030 10:60:00") << QString();
    QTest::newRow("second 60") << QByteArray("01 Jan 2030 10:00:60") << QString();
    QTest::newRow("day 0") << QByteArray("00 Jan 2030 10:00:00") << QString();
    QTest::newRow("day 32") << QByteArray("32 Jan 2030 10:00:00") << QString();
    // The first four digits, 2030, would be a valid year; the fifth rules the number out.
    QTest::newRow("a five-digit year") << QByteArray("01 Jan 20300 10:00:00") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    // clang-format on
}

void TestHttp::cookieDates()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, utc);
    const std::optional<QDateTime> date = parseCookieDate(text);
    if (utc.isEmpty()) {
        QVERIFY2(!date, qPrintable(date ? date->toString(Qt::ISODate) : QString()));
    } else {
        QVERIFY(date);
        QCOMPARE(date->timeSpec(), Qt::UTC);
        QCOMPARE(date->toString(Qt::ISODate), utc + QLatin1Char('Z'));
    }
}

void TestHttp::bodySizeLimit_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");

    const QByteArray mib(1024 * 1024, '1');
    QTest::newRow("exactly 1 MiB is read") << ok(mib) << true;
    QTest::newRow("1 MiB and a byte, with its length announced") << ok(mib + '1') << false;
    QTest::newRow("2 MiB, the length not announced") << TinyHttpServer::reply(200, "OK", {}, QByteArray(2 * 1024 * 1024, '1'), false) << false;
    const QByteArray half(512 * 1024, '1');
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // The chunk sizes are hexadecimal: 80000 is 524288 bytes, 512 KiB, so two chunks are exactly 1
    // MiB. In the next row a third chunk of 1 byte goes over, though no single chunk is over the
    // limit, so the sum has to be counted.
    QTest::newRow("exactly 1 MiB in two chunks is read") << chunkedHead + "80000\r\n" + half + "\r\n80000\r\n" + half + "\r\n0\r\n\r\n" << true;
    QTest::newRow("1 MiB and a byte in three chunks") << chunkedHead + "80000\r\n" + half + "\r\n80000\r\n" + half + "\r\n1\r\n1\r\n0\r\n\r\n" << false;
    // clang-format on
}

void TestHttp::bodySizeLimit()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);

    TinyHttpServer server;
    QVERIFY(server.isListening());
    server.queueReply(reply);
    if (accepted) {
        QCOMPARE(get(server).size(), 1024 * 1024);
        return;
    }
    // Both clients, however the body came, end with the same words.
    QCOMPARE(raisedMessage([&] { get(server); }), tooLargeText);
}

// Size lines after a first chunk, with the outcome of each client: the body
// read, or how it was refused. The two clients agree but for a word after
// the size.
void TestHttp::addChunkSizeRows()
{
    // Both test functions use these rows and fetch just the columns they need: chunkSizeLines()
    // the column of the platform's own client, chunkSizeLinesInTheWinsockReader() the winsock one
    // on both platforms.
    QTest::addColumn<QByteArray>("chunked"); // the body on the wire
    QTest::addColumn<QString>("winsock");
    QTest::addColumn<QString>("libcurl");

    const QByteArray thenY = "y\r\n0\r\n\r\n"; // a chunk "y", then the end
    // Only the end: a reader that lost count of the huge chunk reads on and
    // ends the body there, as if it were whole.
    const QByteArray thenEnd = "0\r\n\r\n";
    const QString xy = QStringLiteral("xy");
    QTest::newRow("an extension is ignored") << afterAFirstChunk("1;name=value", thenY) << xy << xy;
    QTest::newRow("blanks before an extension are tolerated")
        << afterAFirstChunk("1 \t;name=\"a b\"", thenY) << xy << xy;
    QTest::newRow("blanks after the size are tolerated") << afterAFirstChunk("1  ", thenY) << xy << xy;
    // 7fffffffffffffff is 2^63 - 1, which a signed 64-bit number can still hold, so the size is
    // read and then found over the limit. Adding it to the 1 byte already in the body would
    // overflow, so the limit can't be tested on the plain sum.
    QTest::newRow("the largest 64-bit size is over the limit")
        << afterAFirstChunk("7fffffffffffffff", thenEnd) << tooLarge << refused;
    // 2^64 - 1 doesn't fit a signed 64-bit number, so the line is refused as malformed before the
    // limit comes into it.
    QTest::newRow("16 digits past the largest size")
        << afterAFirstChunk("ffffffffffffffff", thenEnd) << badChunk << refused;
    QTest::newRow("17 digits") << afterAFirstChunk("10000000000000000", thenEnd) << badChunk << refused;
    // libcurl counts leading zeros too.
    QTest::newRow("17 digits of a small size") << afterAFirstChunk("00000000000000001", thenY) << badChunk << refused;
    QTest::newRow("a plus sign") << afterAFirstChunk("+1", thenY) << badChunk << refused;
    // The value would be 0, a valid last chunk; the sign alone makes the line bad, since a size
    // has to begin with a hexadecimal digit.
    QTest::newRow("a minus sign") << afterAFirstChunk("-0", thenY) << badChunk << refused;
    QTest::newRow("a space before the size") << afterAFirstChunk(" 1", thenY) << badChunk << refused;
    QTest::newRow("an extension without a size") << afterAFirstChunk(";name=value", thenY) << badChunk << refused;
    // libcurl reads this as the last chunk, of size 0, and then refuses "y"
    // as a trailer.
    QTest::newRow("a 0x prefix") << afterAFirstChunk("0x1", thenY) << badChunk << refused;
    // libcurl skips whatever follows the digits up to the line's end, as it
    // would an extension; the Winsock reader takes only blanks and ";" there.
    QTest::newRow("a word after the size") << afterAFirstChunk("1 x", thenY) << badChunk << xy;
    // After the one byte "x" the reader must find CR LF and finds ZZ. Skipping two bytes unseen
    // would lead on to a valid chunk "y".
    QTest::newRow("chunk data not ended by CR LF") << QByteArray("1\r\nxZZ1\r\ny\r\n0\r\n\r\n") << badChunk << refused;
    // libcurl passes over an extension of any length; the Winsock reader holds
    // no more than 1 KiB of a size line.
    QTest::newRow("a size line over 1 KiB") << afterAFirstChunk("1;" + QByteArray(1100, 'e'), thenY) << badChunk << xy;
    // Five bytes are announced and fewer come before the close: the data is cut short. In the next
    // row the close comes where a size line should be, which counts as a bad chunk.
    QTest::newRow("a chunk cut short") << afterAFirstChunk("5", "ab") << cutShort << refused;
    QTest::newRow("no last chunk") << QByteArray("1\r\nx\r\n") << badChunk << refused;
    QTest::newRow("trailers after the last chunk")
        << afterAFirstChunk("1", "y\r\n0\r\nX-Check: 1\r\nX-More: 2\r\n\r\n") << xy << xy;
    QTest::newRow("an extension on the last chunk") << afterAFirstChunk("1", "y\r\n0;end=1\r\n\r\n") << xy << xy;
    // The Winsock reader forgives a server that closes here; libcurl does not.
    QTest::newRow("closed after the last chunk, before its empty line")
        << afterAFirstChunk("1", "y\r\n0\r\n") << xy << refused;
    // Each huge size line once made the reader add all it held to the body again.
    QByteArray many;
    // Each line is 18 bytes, 16 digits with CR LF, so 20000 of them make 360000 bytes, far under
    // the body limit. The refusal must therefore come from the announced size, not from what has
    // arrived.
    for (int i = 0; i < 20000; ++i)
        many += "7fffffffffffffff\r\n";
    QTest::newRow("360 KB of huge size lines")
        << afterAFirstChunk("7fffffffffffffff", many + thenEnd) << tooLarge << refused;
}

void TestHttp::chunkSizeLines_data()
{
    addChunkSizeRows();
}

void TestHttp::chunkSizeLines()
{
    QFETCH(QByteArray, chunked);
#ifdef Q_OS_WIN
    QFETCH(QString, winsock);
    const QString expected = winsock;
#else
    QFETCH(QString, libcurl);
    const QString expected = libcurl;
#endif

    TinyHttpServer server;
    QVERIFY(server.isListening());
    server.queueReply(chunkedHead + chunked);
    QString outcome;
    try {
        outcome = get(server);
    } catch (const AppError &e) {
#ifdef Q_OS_WIN
        // Over the limit ends as an over-long body does.
        outcome = refusalOf(e);
#else
        outcome = refused;
#endif
    }
    QCOMPARE(outcome, expected);
}

void TestHttp::chunkSizeLinesInTheWinsockReader_data()
{
    addChunkSizeRows();
}

// The Winsock client's reader on its own, so that Linux (and its sanitizer
// build) runs it too: fed at most 16 KiB at a time, as one receive brings.
void TestHttp::chunkSizeLinesInTheWinsockReader()
{
    QFETCH(QByteArray, chunked);
    QFETCH(QString, winsock);

    QByteArray buffer;
    qsizetype sent = 0;
    // Stands in for a receive: it appends to the same buffer that readChunkedBody() is given, and
    // false means that the connection has closed. The buffer starts empty, so the reader has to
    // ask for its first bytes.
    const auto more = [&] {
        if (sent == chunked.size())
            return false;
        // The row of huge size lines arrives in several parts. After the 6 bytes of the first
        // chunk, the cut at 16384 falls 16 bytes into a line, between its digits and its CR LF.
        const qsizetype n = qMin<qsizetype>(16384, chunked.size() - sent);
        buffer += chunked.mid(sent, n);
        sent += n;
        return true;
    };
    QString outcome;
    try {
        outcome = QString::fromLatin1(readChunkedBody(buffer, more, httplimits::maxBodyBytes));
    } catch (const AppError &e) {
        // Over the limit too: the one error type, caught where any handler's is.
        outcome = refusalOf(e);
    }
    QCOMPARE(outcome, winsock);
}

void TestHttp::bodyDecoding_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    const QString privet = QStringLiteral("Привет");
    const QByteArray privetCp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
    QTest::newRow("nothing declared, valid UTF-8") << QByteArray("text/plain") << privet.toUtf8() << privet;
    // 0xCF opens a two-byte UTF-8 sequence, but 0xF0 can't continue it. The text isn't valid UTF-8
    // and is therefore read as cp1251.
    QTest::newRow("no Content-Type at all, cp1251 bytes") << QByteArray() << privetCp1251 << privet;
    QTest::newRow("declared windows-1251") << QByteArray("text/plain; charset=windows-1251") << privetCp1251 << privet;
    // The two bytes also form one valid UTF-8 character, so a guess from the bytes would give a
    // single letter. The declared charset has to come first and gives two; its name is matched
    // without regard to case or quotes.
    QTest::newRow("declared cp1251 wins over bytes that are also UTF-8")
        << QByteArray("text/plain;charset=\"CP1251\"") << QByteArray("\xD0\x9F") << QStringLiteral("Рџ");
    QTest::newRow("declared UTF-8 in quotes") << QByteArray("text/plain; charset=\"utf-8\"") << privet.toUtf8() << privet;
    QTest::newRow("declared ISO-8859-1") << QByteArray("text/plain; charset=ISO-8859-1") << QByteArray("caf\xE9") << QStringLiteral("café");
    QTest::newRow("an unknown charset falls back like none") << QByteArray("text/plain; charset=x-no-such") << privetCp1251 << privet;
    QTest::newRow("a UTF-8 BOM is not text") << QByteArray("text/plain") << QByteArray("\xEF\xBB\xBF" "1\r\n") << QStringLiteral("1\r\n");
    // clang-format on
}

void TestHttp::bodyDecoding()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(decodeHttpBody(body, contentType), text);
}

void TestHttp::cp1251TableAgreesWithTheCodec()
{
    QStringDecoder codec("windows-1251");
    if (!codec.isValid())
        QSKIP("This Qt has no windows-1251 codec (built without ICU) to compare with");
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98)
            continue; // unassigned in cp1251
        // One byte at a time, so a mismatch points to a single table entry. The charset is
        // declared, so the guess from the bytes doesn't come into it.
        const QByteArray byte(1, char(b));
        QCOMPARE(decodeHttpBody(byte, "text/plain; charset=windows-1251"), QString(codec.decode(byte)));
    }
}

QTEST_MAIN(TestHttp)
#include "tst_http.moc"
