/*
 * Serves canned replies to one client at a time from a background thread over plain sockets. The
 * constructor listens on a port the system picks and starts run(), which accepts a connection,
 * hands it to serve() and closes it before taking the next. The test's thread and the server's
 * share the reply queue and the recorded requests under m_mutex, while the stop flag and the head
 * limit are atomic. Waits are cut into polls of 100 ms, so the destructor's stop flag is soon
 * noticed. Replies must be queued before the request arrives, since serve() checks the queue once.
 */
#include "tinyhttpserver.h"

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Winsock's spellings of the few calls that differ.
constexpr int SOCK_CLOEXEC = 0;
constexpr int MSG_NOSIGNAL = 0;
constexpr int SHUT_WR = SD_SEND;
int startWinsock()
{
    WSADATA data {};
    return WSAStartup(MAKEWORD(2, 2), &data);
}
// Initialised for its side effect: Winsock has to be started before the first socket call.
[[maybe_unused]] const int winsockStarted = startWinsock();
int closeSocket(int fd)
{
    return ::closesocket(SOCKET(fd));
}
int pollSocket(pollfd *p, unsigned long n, int timeout)
{
    return ::WSAPoll(p, n, timeout);
}
int acceptSocket(int fd)
{
    // SOCKET is unsigned, so failure is mapped to -1 for the callers' test of fd < 0.
    const SOCKET s = ::accept(SOCKET(fd), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : int(s);
}
void setNonBlocking(int fd)
{
    u_long on = 1;
    ::ioctlsocket(SOCKET(fd), FIONBIO, &on);
}
bool wouldBlock()
{
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
#else
int closeSocket(int fd)
{
    return ::close(fd);
}
int pollSocket(pollfd *p, nfds_t n, int timeout)
{
    return ::poll(p, n, timeout);
}
int acceptSocket(int fd)
{
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}
void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}
bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}
#endif

int listenOnLoopback(quint16 &port)
{
#ifdef _WIN32
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    const int fd = s == INVALID_SOCKET ? -1 : int(s);
#else
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
    if (fd < 0)
        return -1;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname() below reads back which.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        closeSocket(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// Waits up to 100 ms for fd to become readable.
bool readable(int fd)
{
    pollfd p {};
    p.fd = decltype(p.fd)(fd);
    p.events = POLLIN;
    // A hang-up or socket error counts as readable too, so that the recv() after it reports the
    // end.
    return pollSocket(&p, 1, 100) > 0;
}

// Waits up to 100 ms for room to send on fd, or for the peer to hang up.
bool writable(int fd)
{
    pollfd p {};
    p.fd = decltype(p.fd)(fd);
    p.events = POLLOUT;
    return pollSocket(&p, 1, 100) > 0;
}

} // namespace

TinyHttpServer::TinyHttpServer()
{
    m_listenFd = listenOnLoopback(m_port);
    if (m_listenFd >= 0)
        m_thread = std::thread([this] { run(); });
}

TinyHttpServer::~TinyHttpServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // The listening socket is closed after the join, because the thread polls it until it ends.
    if (m_listenFd >= 0)
        closeSocket(m_listenFd);
}

QByteArray TinyHttpServer::hostAndPort() const
{
    return "127.0.0.1:" + QByteArray::number(m_port);
}

void TinyHttpServer::queueReply(const QByteArray &raw)
{
    const std::lock_guard lock(m_mutex);
    m_replies.push_back(raw);
}

QByteArrayList TinyHttpServer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

QByteArray TinyHttpServer::reply(
    int status, const QByteArray &reason, const QByteArrayList &headers, const QByteArray &body, bool withLength)
{
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const QByteArray &h : headers)
        raw += h + "\r\n";
    if (withLength)
        raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    raw += "Connection: close\r\n\r\n";
    return raw + body;
}

// Takes a port from the system and gives it back at once; 0 means that none could be had.
quint16 TinyHttpServer::closedPort()
{
    quint16 port = 0;
    const int fd = listenOnLoopback(port);
    if (fd >= 0)
        closeSocket(fd);
    return port;
}

void TinyHttpServer::run()
{
    while (!m_stop) {
        if (!readable(m_listenFd))
            continue;
        const int fd = acceptSocket(m_listenFd);
        if (fd < 0)
            continue;
        // Never blocked in a call: under Wine a send to a client that hung up
        // can wait for good, and the server's stop would wait for it.
        setNonBlocking(fd);
        serve(fd);
        closeSocket(fd);
    }
}

void TinyHttpServer::serve(int fd)
{
    QByteArray head;
    while (!m_stop && !head.contains("\r\n\r\n")) {
        if (!readable(fd))
            continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && wouldBlock())
            continue;
        // A client that goes before the blank line leaves no record and uses up no reply.
        if (n <= 0)
            return;
        head.append(buf, n);
    }
    QByteArray reply;
    bool silent = false;
    {
        const std::lock_guard lock(m_mutex);
        // Recorded before the answer goes out, so a test whose get() has returned finds its
        // request in requests().
        m_requests << head;
        silent = m_replies.empty();
        const qsizetype maxHead = m_maxHead;
        if (maxHead > 0 && head.size() > maxHead) {
            // An over-long head is answered even when the queue is empty, and the queue isn't
            // touched.
            silent = false;
            reply = TinyHttpServer::reply(431, "Request Header Fields Too Large", {}, {});
        } else if (!silent) {
            reply = m_replies.front();
            m_replies.pop_front();
        }
    }
    if (silent) {
        // Never answer; wait for the client to hang up.
        while (!m_stop) {
            if (!readable(fd))
                continue;
            char buf[256];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0 && !(n < 0 && wouldBlock()))
                return;
        }
        return;
    }
    qsizetype sent = 0;
    while (sent < reply.size() && !m_stop) {
        if (!writable(fd))
            continue;
        // send() may take just part of the data, so the next round goes on from sent.
        const ssize_t n = ::send(fd, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && wouldBlock())
            continue;
        if (n <= 0)
            return; // the client gave up (a body it will not take)
        sent += n;
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket goes.
    while (!m_stop && readable(fd)) {
        // Closing with unread data can reset the connection and lose the end of the reply, so
        // input is read off until the client closes or 100 ms pass without any.
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0 && !(n < 0 && wouldBlock()))
            break;
    }
}
