/*
 * Sends one GET over a Winsock socket and returns the decoded reply, in steps that block under one
 * overall deadline. Each request opens its own connection, which its Socket closes on leaving the
 * scope, error or not; cookies carry over to the next request. One Reader serves head and body:
 * readHead() cuts the head off the front of its buffer and leaves the body bytes that came along,
 * so the head must be read first. Its headers then decide how the body is framed.
 */
#include "platform/http/http_win32.h"

#include "base/apperror.h"

#include <QDeadlineTimer>

#include <optional>
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

namespace {

// The static keeps the first result: after a failed start each later call raises the same error
// without trying again.
void ensureWinsockStarted()
{
    // At the first request, not at start-up.
    static const int result = [] {
        WSADATA data {};
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (result != 0)
        throw AppError(QStringLiteral("Could not start Winsock (error %1)").arg(result));
}

QString socketErrorText(int code)
{
    // The system allocates the text and writes its address through the cast pointer, so
    // LocalFree() has to follow the copy into message. When the call fails, text stays null and
    // LocalFree() does nothing.
    wchar_t *text = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, length).trimmed() : QString();
    LocalFree(text);
    if (message.isEmpty())
        message = QStringLiteral("Winsock error %1").arg(code);
    return message;
}

// Owns a socket handle and closes it at the end of the scope, also when an exception passes
// through. Copying is disabled because two owners would close the same handle twice.
class Socket
{
public:
    explicit Socket(SOCKET s)
        : m_socket(s)
    { }
    ~Socket()
    {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    SOCKET get() const { return m_socket; }

private:
    SOCKET m_socket;
};

// Waits until the socket can be read (or written); false when the deadline
// passes first.
bool waitFor(SOCKET s, bool write, const QDeadlineTimer &deadline)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Windows reports a failed non-blocking connect() in this third set, not among the writable
    // sockets. Without it a refused connection would look like silence until the deadline.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    const qint64 left = deadline.remainingTime();
    // 1500 ms left become 1 s and 500000 microseconds. Once the deadline has passed both are 0,
    // and select() returns at once with the present state.
    timeval timeout { long(left / 1000), long((left % 1000) * 1000) };
    const int ready = select(0, write ? nullptr : &set, write ? &set : nullptr, &failed, &timeout);
    return ready > 0;
}

struct Target
{
    QByteArray name;
    QByteArray port;
};

// "example.org:8080" gives port 8080 and "example.org" gives 80. "[::1]:8080" gives the name
// "::1", without the brackets that getaddrinfo() does not take.
Target splitHost(const QString &host)
{
    const QByteArray h = host.toUtf8();
    if (h.startsWith('[')) { // [IPv6]:port
        const qsizetype close = h.indexOf(']');
        const QByteArray rest = close < 0 ? QByteArray() : h.mid(close + 1);
        return { h.mid(1, close - 1), rest.startsWith(':') ? rest.mid(1) : QByteArray("80") };
    }
    const qsizetype colon = h.lastIndexOf(':');
    if (colon < 0)
        return { h, "80" };
    return { h.left(colon), h.mid(colon + 1) };
}

// Whether s, whose non-blocking connect() has just failed, connects by the
// deadline; lastError says why not.
bool connectsInTime(SOCKET s, const QDeadlineTimer &connectDeadline, QString &lastError)
{
    // WSAEWOULDBLOCK means that the attempt is under way. Success and failure both end the wait,
    // and SO_ERROR tells them apart: 0 is connected.
    if (WSAGetLastError() == WSAEWOULDBLOCK && waitFor(s, true, connectDeadline)) {
        int error = 0;
        int size = sizeof error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size);
        if (error == 0)
            return true;
        lastError = socketErrorText(error);
    } else if (connectDeadline.hasExpired()) {
        lastError = QStringLiteral("Connection timed out");
    } else {
        lastError = socketErrorText(WSAGetLastError());
    }
    return false;
}

// Connects to the first address of the host that answers in time.
SOCKET connectTo(const Target &target, const QDeadlineTimer &connectDeadline)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (getaddrinfo(target.name.constData(), target.port.constData(), &hints, &found) != 0 || !found)
        throw AppError(QStringLiteral("Could not resolve host: %1").arg(QString::fromUtf8(target.name)));
    QString lastError;
    // All addresses share one deadline, so a longer list does not add waiting time. Each failed
    // connect overwrites lastError, so the final message tells of the last one.
    for (addrinfo *a = found; a; a = a->ai_next) {
        const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET)
            continue;
        // The socket stays non-blocking for good, which is why sendAll() and Reader::more() call
        // waitFor() first and take WSAEWOULDBLOCK as a reason to wait again.
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        if (connect(s, a->ai_addr, int(a->ai_addrlen)) == 0 || connectsInTime(s, connectDeadline, lastError)) {
            freeaddrinfo(found);
            // From here the caller owns the open socket; get() hands it straight to a Socket.
            return s;
        }
        closesocket(s);
    }
    freeaddrinfo(found);
    throw AppError(QStringLiteral("Failed to connect to %1 port %2: %3")
                       .arg(QString::fromUtf8(target.name), QString::fromUtf8(target.port), lastError));
}

void sendAll(SOCKET s, const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(s, true, deadline))
            throw AppError(QStringLiteral("Operation timed out while sending the request"));
        // send() may take just a part: if 100 of 250 bytes go out, the next round starts at offset
        // 100 with 150 left.
        const int n = send(s, bytes.constData() + sent, int(bytes.size() - sent), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            throw AppError(socketErrorText(WSAGetLastError()));
        }
        sent += n;
    }
}

// The reply as it comes in; more() appends what the server sent next and
// returns false at the end of the connection.
class Reader
{
public:
    Reader(SOCKET s, const QDeadlineTimer &deadline)
        : m_socket(s)
        , m_deadline(deadline)
    { }

    QByteArray buffer;

    bool more()
    {
        for (;;) {
            if (!waitFor(m_socket, false, m_deadline))
                throw AppError(QStringLiteral("Operation timed out with %1 bytes received").arg(m_received));
            char chunk[16384];
            const int n = recv(m_socket, chunk, int(sizeof chunk), 0);
            if (n == SOCKET_ERROR) {
                if (WSAGetLastError() == WSAEWOULDBLOCK)
                    continue;
                throw AppError(socketErrorText(WSAGetLastError()));
            }
            // The server has closed its side. Whether that is an error is for the caller:
            // readSizedBody() raises one, readBodyUntilClose() takes it as the end of the body.
            if (n == 0)
                return false;
            buffer.append(chunk, n);
            m_received += n;
            return true;
        }
    }

private:
    SOCKET m_socket;
    QDeadlineTimer m_deadline;
    // Counted apart from buffer, which shrinks as its bytes are consumed.
    qint64 m_received = 0;
};

struct Head
{
    int status = 0;
    QByteArrayList headers;
};

// Reads one reply head off the front of the reader's buffer.
Head readHead(Reader &reader, qint64 maxHead)
{
    qsizetype end = -1;
    // Each search starts again at the front, so an empty line split between two reads is still
    // found.
    while ((end = reader.buffer.indexOf("\r\n\r\n")) < 0) {
        if (reader.buffer.size() > maxHead)
            throw AppError(QStringLiteral("The reply's headers are larger than %1 bytes").arg(maxHead));
        if (!reader.more())
            throw AppError(QStringLiteral("The server closed the connection before its reply was complete"));
    }
    // The check in the loop does not see a head completed by the same read that took it past the
    // limit.
    if (end > maxHead)
        throw AppError(QStringLiteral("The reply's headers are larger than %1 bytes").arg(maxHead));
    const QByteArrayList lines = reader.buffer.left(end).split('\n');
    // The 4 is the length of CR LF CR LF. What stays is the start of the body or, after an interim
    // reply, of the next head.
    reader.buffer.remove(0, end + 4);
    const QByteArray statusLine = lines.value(0).trimmed();
    const QByteArrayList words = statusLine.split(' ');
    bool ok = false;
    Head head;
    // In "HTTP/1.1 200 OK" word 1 is "200". For a line of one word value(1) is empty, toInt()
    // clears ok and the reply is refused.
    head.status = words.value(1).toInt(&ok);
    if (!statusLine.startsWith("HTTP/") || !ok || head.status < 100 || head.status > 999)
        throw AppError(QStringLiteral("Unsupported HTTP reply"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (!line.isEmpty())
            head.headers << line;
    }
    return head;
}

// When a header is repeated the last non-empty value wins; an empty result means absent or empty.
QByteArray headerOf(const QByteArrayList &headers, const char *name)
{
    QByteArray value;
    for (const QByteArray &line : headers) {
        const QByteArray v = httpHeaderValue(line, name);
        if (!v.isEmpty())
            value = v;
    }
    return value;
}

// A body of Content-Length bytes.
QByteArray readSizedBody(Reader &reader, const QByteArray &length, qint64 maxBody)
{
    bool ok = false;
    const qint64 size = length.toLongLong(&ok);
    if (!ok || size < 0)
        throw AppError(QStringLiteral("Bad Content-Length in the reply"));
    // Tested before reading on, so an announced size over the limit is not downloaded. A size
    // equal to maxBody passes.
    if (size > maxBody)
        throw HttpBodyTooLarge(maxBody);
    while (reader.buffer.size() < size) {
        if (!reader.more())
            throw AppError(
                QStringLiteral("Transfer closed with %1 bytes remaining to read").arg(size - reader.buffer.size()));
    }
    return reader.buffer.left(size);
}

// A body whose end is the closed connection.
QByteArray readBodyUntilClose(Reader &reader, qint64 maxBody)
{
    while (reader.more()) {
        if (reader.buffer.size() > maxBody)
            throw HttpBodyTooLarge(maxBody);
    }
    return reader.buffer;
}

// The body of the reply whose head is head, framed as the head says: none
// for a 204 or 304, chunked, Content-Length bytes, or all until the close.
QByteArray readBody(const Head &head, Reader &reader, qint64 maxBody)
{
    // These replies have no body whatever their headers say; reading on could wait until the
    // deadline.
    if (head.status == 204 || head.status == 304)
        return {};
    if (headerOf(head.headers, "transfer-encoding").toLower().contains("chunked"))
        return readChunkedBody(
            reader.buffer, [&reader] { return reader.more(); }, maxBody);
    const QByteArray length = headerOf(head.headers, "content-length");
    if (!length.isEmpty())
        return readSizedBody(reader, length, maxBody);
    return readBodyUntilClose(reader, maxBody);
}

} // namespace

WinsockHttpClient::WinsockHttpClient() = default;
WinsockHttpClient::~WinsockHttpClient() = default;

QString WinsockHttpClient::get(const QString &host, const QString &path)
{
    ensureWinsockStarted();
    const QDeadlineTimer deadline(totalTimeoutMs);
    // With 5000 and 15000 ms connecting gets 5000; with a total of 2000 it gets 2000. Both clocks
    // start here, so time spent connecting comes off the total.
    const QDeadlineTimer connectDeadline(qMin(connectTimeoutMs, totalTimeoutMs));
    const QString cookieHost = httpHostWithoutPort(host);
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const Socket socket(connectTo(splitHost(host), connectDeadline));
    sendAll(socket.get(), httpRequestHead(host, path, m_cookies.cookieHeader(cookieHost, path, now)), deadline);

    Reader reader(socket.get(), deadline);
    Head head = readHead(reader, maxHeadBytes);
    // An interim reply (100 Continue) is followed by the real one.
    while (head.status >= 100 && head.status < 200)
        head = readHead(reader, maxHeadBytes);
    // Cookies count whatever the status, as they would in a browser.
    const QByteArray contentType = takeReplyHeaders(m_cookies, head.headers, cookieHost, path, now);

    // The cookies are taken before this, so a body that is cut short or too large does not lose
    // them.
    const QByteArray body = readBody(head, reader, maxBodyBytes);
    return httpReplyText(head.status, body, contentType);
}
