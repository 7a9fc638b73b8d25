/*
 * Performs a GET through libcurl, keeps the cookies that replies set and turns the body into text.
 * CurlHttpClient::get() builds the header list itself, and during curl_easy_perform() libcurl
 * calls onHeader() and onBody(), which fill one Transfer. When that returns, the headers go into
 * the cookie jar first, then errors are raised, and last the body is decoded. The jar is the state
 * kept between requests: setCookie() fills it and cookieHeader() selects from it, both using the
 * same domain rule and the same test for expiry.
 */
#include "platform/http_curl.h"

#include "engine/apperror.h"
#include "platform/cp1251.h"

#include <QStringDecoder>

#include <algorithm>
#include <curl/curl.h>
#include <utility>

namespace {

bool isCp1251(const QByteArray &charset)
{
    const QByteArray c = charset.toLower();
    return c == "windows-1251" || c == "cp1251" || c == "x-cp1251" || c == "cp-1251";
}

// The value of the first charset parameter, or empty. Part 0 is the media type, so the search
// starts at 1: text/html; charset="UTF-8" gives UTF-8, without the quotes. The size test keeps a
// lone quote from counting as both the opening and the closing one.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

QString hostWithoutPort(const QString &host)
{
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    return (colon < 0 ? host : host.left(colon)).toLower();
}

bool isIpAddress(const QString &host)
{
    if (host.contains(QLatin1Char(':')))
        return true;
    for (const QChar c : host) {
        if (!c.isDigit() && c != QLatin1Char('.'))
            return false;
    }
    return !host.isEmpty();
}

bool domainMatches(const QString &host, const QString &domain)
{
    if (host == domain)
        return true;
    return !isIpAddress(host) && host.endsWith(QLatin1Char('.') + domain);
}

// The directory of the request, for a cookie that names no path: "/a/b.txt" gives "/a", and
// "/b.txt" gives "/".
QString defaultCookiePath(const QString &requestPath)
{
    if (!requestPath.startsWith(QLatin1Char('/')))
        return QStringLiteral("/");
    const qsizetype slash = requestPath.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : requestPath.left(slash);
}

bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.startsWith(cookiePath))
        return false;
    // "/a" covers "/a/b" but not "/ab". The index is in range: requestPath starts with cookiePath
    // and is not equal to it, so it is longer.
    return cookiePath.endsWith(QLatin1Char('/')) || requestPath.at(cookiePath.size()) == QLatin1Char('/');
}

struct Transfer
{
    QByteArray body;
    qint64 maxBody = 0;
    // Set by onBody() when it stops the transfer, so that get() can tell this from other write
    // errors.
    bool tooLarge = false;
    QList<QByteArray> headers; // of the last reply only
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    // Tested before appending, so body does not grow past maxBody; a body of exactly maxBody bytes
    // passes.
    if (t->body.size() + qint64(n) > t->maxBody) {
        t->tooLarge = true;
        return 0; // stops the transfer with a write error
    }
    t->body.append(data, qsizetype(n));
    return n;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    // libcurl passes one header line per call, with its line end and no terminating zero, hence
    // the explicit length.
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    // An interim reply (100 Continue) is followed by the real one: keep only that.
    if (line.startsWith("HTTP/"))
        t->headers.clear();
    else if (!line.isEmpty())
        t->headers << line;
    return n;
}

// name must be in lower case, as the line's own name is lowered before comparing. The first colon
// divides, so a value may contain others.
QByteArray headerValue(const QByteArray &line, const char *name)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).trimmed().toLower() != name)
        return {};
    return line.mid(colon + 1).trimmed();
}

void ensureCurlInitialised()
{
    // At the first request, not at start-up: a program that never checks for
    // updates never pays for libcurl's set-up (TLS libraries included).
    static const CURLcode initResult = curl_global_init(CURL_GLOBAL_DEFAULT);
    // The result is kept, so after a failed set-up each later request raises the same error.
    if (initResult != CURLE_OK)
        throw AppError(QString::fromUtf8(curl_easy_strerror(initResult)));
}

struct CurlDeleter
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

} // namespace

// Everything is read into a local Cookie and the jar is changed at the end, so a refusal at any
// point leaves the jar as it was.
void CookieJar::setCookie(const QByteArray &setCookie, const QString &host, const QString &path, const QDateTime &now)
{
    // A control character anywhere (a tab between attributes aside) makes the
    // whole header suspect: a CR sent back inside the Cookie header would end
    // it there, and the server would read what follows as a header of its own.
    const auto isControl = [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; };
    if (std::any_of(setCookie.cbegin(), setCookie.cend(), [&](char c) { return c != '\t' && isControl(c); }))
        return;
    const QList<QByteArray> parts = setCookie.split(';');
    const QByteArray pair = parts.value(0);
    const qsizetype eq = pair.indexOf('=');
    // The first "=" divides: "a=b=c" is the name "a" with the value "b=c". Without one the header
    // is ignored.
    if (eq < 0)
        return;
    Cookie cookie;
    cookie.name = pair.left(eq).trimmed();
    cookie.value = pair.mid(eq + 1).trimmed();
    if (cookie.name.isEmpty() || cookie.name.size() + cookie.value.size() > maxCookieBytes)
        return;
    // The first test let tabs through; here one inside the name or the value is refused as well.
    // Tabs around them are already trimmed off.
    if (std::any_of(cookie.name.cbegin(), cookie.name.cend(), isControl)
        || std::any_of(cookie.value.cbegin(), cookie.value.cend(), isControl))
        return;
    cookie.domain = host.toLower();
    cookie.path = defaultCookiePath(path);

    // Max-Age wins over Expires in either order: it overwrites an earlier Expires, and this flag
    // makes a later one be skipped. A Max-Age that is not a number leaves the flag unset, so
    // Expires still counts.
    bool hasMaxAge = false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray attr = parts.at(i).trimmed();
        const qsizetype aeq = attr.indexOf('=');
        const QByteArray key = (aeq < 0 ? attr : attr.left(aeq)).trimmed().toLower();
        const QByteArray value = aeq < 0 ? QByteArray() : attr.mid(aeq + 1).trimmed();
        if (key == "max-age") {
            bool ok = false;
            const qint64 seconds = value.toLongLong(&ok);
            if (ok) {
                hasMaxAge = true;
                // Zero or less means "delete now"; 1970 is a date that has surely passed.
                cookie.expires = seconds <= 0 ? QDateTime::fromSecsSinceEpoch(0, Qt::UTC) : now.addSecs(seconds);
            }
        } else if (key == "expires" && !hasMaxAge) {
            // A date that cannot be read leaves expires unchanged; if nothing else sets it, the
            // cookie lasts for the session.
            const time_t when = curl_getdate(value.constData(), nullptr);
            if (when != -1)
                cookie.expires = QDateTime::fromSecsSinceEpoch(qint64(when), Qt::UTC);
        } else if (key == "domain" && !value.isEmpty()) {
            QString domain = QString::fromLatin1(value).toLower();
            if (domain.startsWith(QLatin1Char('.')))
                domain.remove(0, 1);
            // A cookie for another site, or for a whole top-level domain, is refused.
            const QString requestHost = host.toLower();
            if (!domainMatches(requestHost, domain) || (!domain.contains(QLatin1Char('.')) && domain != requestHost))
                return;
            cookie.domain = domain;
            cookie.hostOnly = false;
        } else if (key == "path" && value.startsWith('/')) {
            cookie.path = QString::fromLatin1(value);
        } else if (key == "secure") {
            cookie.secure = true;
        }
    }

    // These three fields identify a cookie. A reply that sends them again replaces the stored one
    // or, with a past date, deletes it.
    const auto same = [&cookie](const Cookie &c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    };
    const auto it = std::find_if(m_cookies.begin(), m_cookies.end(), same);
    const bool expired = cookie.expires.isValid() && cookie.expires <= now;
    if (it != m_cookies.end()) {
        if (expired)
            m_cookies.erase(it);
        else
            *it = cookie;
    } else if (!expired) {
        if (m_cookies.size() >= maxCookies) {
            // Make room: expired cookies go first, then the oldest.
            m_cookies.removeIf([&now](const Cookie &c) { return c.expires.isValid() && c.expires <= now; });
            // With 50 cookies held and a limit of 50 this removes 50 - 50 + 1 = 1 from the front,
            // where the oldest are, and the new one makes 50 again.
            if (m_cookies.size() >= maxCookies)
                m_cookies.remove(0, m_cookies.size() - maxCookies + 1);
        }
        m_cookies << cookie;
    }
}

QByteArray CookieJar::cookieHeader(const QString &host, const QString &path, const QDateTime &now) const
{
    const QString h = host.toLower();
    // Pointers into m_cookies stay valid because the list does not change here. The sort below is
    // stable, so cookies with equally long paths keep their order in the jar.
    QList<const Cookie *> matching;
    for (const Cookie &c : m_cookies) {
        if (c.secure || (c.expires.isValid() && c.expires <= now))
            continue;
        if (c.hostOnly ? h != c.domain : !domainMatches(h, c.domain))
            continue;
        if (!pathMatches(path, c.path))
            continue;
        matching << &c;
    }
    // Longer paths first, as browsers send them.
    std::stable_sort(matching.begin(), matching.end(),
        [](const Cookie *a, const Cookie *b) { return a->path.size() > b->path.size(); });
    QByteArray header;
    for (const Cookie *c : matching) {
        if (!header.isEmpty())
            header += "; ";
        header += c->name + '=' + c->value;
    }
    return header;
}

QString decodeHttpBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (isCp1251(charset))
        return fromCp1251(body);
    if (!charset.isEmpty()) {
        // A name that Qt does not know gives an invalid decoder, and the body is then treated as
        // if no charset had been declared.
        QStringDecoder declared(charset.constData());
        if (declared.isValid())
            return declared.decode(body);
    }
    // Nothing (usable) declared: UTF-8 when the bytes are valid UTF-8,
    // otherwise cp1251, the code page a Russian-language site of this kind
    // serves its plain files in.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() converts when its result is assigned to a QString. With auto the conversion would
    // not have run yet, and hasError() below would be asked too early.
    const QString text = utf8.decode(body);
    return utf8.hasError() ? fromCp1251(body) : text;
}

CurlHttpClient::CurlHttpClient() = default;
CurlHttpClient::~CurlHttpClient() = default;

QString CurlHttpClient::get(const QString &host, const QString &path)
{
    ensureCurlInitialised();
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw AppError(QStringLiteral("Could not start an HTTP request"));

    const QString cookieHost = hostWithoutPort(host);
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // Our own headers, in this order; curl adds none of its own in their place
    // (it would put Host and Cookie first), so the cookies are ours too.
    const QByteArray hostHeader = "Host: " + host.toUtf8();
    const QByteArray cookie = m_cookies.cookieHeader(cookieHost, path, now);
    const QByteArray cookieLine = "Cookie: " + cookie;
    // curl_slist_append() copies each line, so the byte arrays need not outlive the list. The list
    // itself is not copied by the handle and has to live until the transfer is over.
    curl_slist *list = nullptr;
    for (const char *line :
        { hostHeader.constData(), "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
            "Accept-Encoding: identity", "User-Agent: Mozilla/3.0 (compatible; Indy Library)" }) {
        list = curl_slist_append(list, line);
    }
    if (!cookie.isEmpty())
        list = curl_slist_append(list, cookieLine.constData());
    const std::unique_ptr<curl_slist, SlistDeleter> headers(list);

    Transfer transfer;
    transfer.maxBody = maxBodyBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = "http://" + host.toUtf8() + path.toUtf8();

    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
#else
    curl_easy_setopt(c, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP));
#endif
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // A redirect therefore comes back as a 3xx status and ends in the error for statuses outside
    // 2xx.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // No proxy, whatever http_proxy and friends say.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // The request blocks the whole program: it must end, whatever the server does.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // This refuses a reply by its announced length; onBody() counts the bytes that really arrive,
    // for replies that announce none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = curl_easy_perform(c);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    QByteArray contentType;
    // The status is 0 when no reply came at all. The result of the transfer is checked after this
    // block, so a reply that was too large or broke off still leaves its cookies.
    if (status != 0) {
        // Cookies count whatever the status, as they would in a browser.
        for (const QByteArray &line : std::as_const(transfer.headers)) {
            const QByteArray setCookie = headerValue(line, "set-cookie");
            if (!setCookie.isEmpty())
                m_cookies.setCookie(setCookie, cookieHost, path, now);
            const QByteArray type = headerValue(line, "content-type");
            if (!type.isEmpty())
                contentType = type;
        }
    }

    // Must come before the general check: a stop by onBody() also gives a result other than
    // CURLE_OK, with a text about a write error.
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw AppError(QStringLiteral("The reply is larger than %1 bytes").arg(maxBodyBytes));
    if (result != CURLE_OK) {
        // errorText starts zeroed, so an empty one means that libcurl wrote no detail and its
        // general text for the code is used.
        const QString text
            = errorText[0] ? QString::fromLocal8Bit(errorText) : QString::fromUtf8(curl_easy_strerror(result));
        throw AppError(text);
    }
    if (status < 200 || status > 299)
        throw AppError(QStringLiteral("HTTP/1.1 %1").arg(status));
    return decodeHttpBody(transfer.body, contentType);
}

// The module's entry point, found by name at the first update check.
extern "C" Q_DECL_EXPORT HttpClient *noktavel_new_http_client()
{
    // The caller owns the new client; no pointer to it is kept here.
    return new CurlHttpClient;
}
