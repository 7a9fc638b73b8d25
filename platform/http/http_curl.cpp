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
    char errorText[CURL_ERROR_SIZE] = {};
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
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

HeaderList headerList(const QByteArrayList &lines)
{
    curl_slist *list = nullptr;
    for (const QByteArray &line : lines)
        list = curl_slist_append(list, line.constData());
    return HeaderList(list);
}

// A GET of url that sends only headers, in plain HTTP/1.1, follows no
// redirect and takes no proxy, within client's limits, into transfer.
void setOptions(CURL *c, const QByteArray &url, curl_slist *headers, const CurlHttpClient &client, Transfer &transfer)
{
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
#else
    curl_easy_setopt(c, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP));
#endif
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // No proxy, whatever http_proxy and friends say.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // The request blocks the whole program: it must end, whatever the server does.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, client.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, client.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(client.maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, transfer.errorText);
}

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
    const HeaderList headers = headerList(httpRequestHeaders(host, m_cookies.cookieHeader(cookieHost, path, now)));
    Transfer transfer;
    transfer.maxBody = maxBodyBytes;
    const QByteArray url = "http://" + host.toUtf8() + path.toUtf8();
    setOptions(curl.get(), url, headers.get(), *this, transfer);

    const CURLcode result = curl_easy_perform(curl.get());

    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    QByteArray contentType;
    // Cookies count whatever the status, as they would in a browser.
    if (status != 0)
        contentType = takeReplyHeaders(m_cookies, transfer.headers, cookieHost, path, now);

    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw HttpBodyTooLarge(maxBodyBytes);
    if (result != CURLE_OK) {
        const QString text = transfer.errorText[0] ? QString::fromLocal8Bit(transfer.errorText)
                                                   : QString::fromUtf8(curl_easy_strerror(result));
        throw AppError(text);
    }
    return httpReplyText(status, transfer.body, contentType);
}

// The module's entry point, found by name at the first update check.
extern "C" Q_DECL_EXPORT HttpClient *noktavel_new_http_client()
{
    return new CurlHttpClient;
}
