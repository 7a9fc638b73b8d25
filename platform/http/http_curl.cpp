#include "platform/http/http_curl.h"

#include "base/apperror.h"

#include <curl/curl.h>
#include <memory>
#include <utility>

namespace {

struct Transfer
{
    QByteArray body;
    qint64 maxBody = 0;
    bool tooLarge = false;
    QList<QByteArray> headers; // of the last reply only
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    // The room left, not the sum, so that no size can wrap round.
    if (n > size_t(qMax<qint64>(0, t->maxBody - t->body.size()))) {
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
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    // An interim reply (100 Continue) is followed by the real one: keep only that.
    if (line.startsWith("HTTP/"))
        t->headers.clear();
    else if (!line.isEmpty())
        t->headers << line;
    return n;
}

void ensureCurlInitialised()
{
    // At the first request, not at start-up: a program that never checks for
    // updates never pays for libcurl's set-up (TLS libraries included).
    static const CURLcode initResult = curl_global_init(CURL_GLOBAL_DEFAULT);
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

CurlHttpClient::CurlHttpClient() = default;
CurlHttpClient::~CurlHttpClient() = default;

QString CurlHttpClient::get(const QString &host, const QString &path)
{
    ensureCurlInitialised();
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw AppError(QStringLiteral("Could not start an HTTP request"));

    const QString cookieHost = httpHostWithoutPort(host);
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // Our own headers, in this order; curl adds none of its own in their place
    // (it would put Host and Cookie first), so the cookies are ours too.
    const QByteArrayList lines = httpRequestHeaders(host, m_cookies.cookieHeader(cookieHost, path, now));
    curl_slist *list = nullptr;
    for (const QByteArray &line : lines)
        list = curl_slist_append(list, line.constData());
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
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // No proxy, whatever http_proxy and friends say.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // The request blocks the whole program: it must end, whatever the server does.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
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
    // Cookies count whatever the status, as they would in a browser.
    if (status != 0)
        contentType = takeReplyHeaders(m_cookies, transfer.headers, cookieHost, path, now);

    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw AppError(QStringLiteral("The reply is larger than %1 bytes").arg(maxBodyBytes));
    if (result != CURLE_OK) {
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
    return new CurlHttpClient;
}
