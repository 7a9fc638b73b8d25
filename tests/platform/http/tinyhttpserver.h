#pragma once

// A tiny HTTP server on 127.0.0.1 for the update check's tests. It runs on a
// thread of its own (the client under test blocks the test's thread), records
// the raw bytes of every request head and answers each connection with the
// next queued reply, sent as given. With no reply queued it says nothing and
// holds the connection open until the client gives up or the server stops.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

class TinyHttpServer
{
public:
    TinyHttpServer();
    ~TinyHttpServer();
    TinyHttpServer(const TinyHttpServer &) = delete;
    TinyHttpServer &operator=(const TinyHttpServer &) = delete;

    bool isListening() const { return m_listenFd >= 0; }
    quint16 port() const { return m_port; }
    QByteArray hostAndPort() const;

    void queueReply(const QByteArray &raw);
    // Like a real server, answer 431 to a request head longer than bytes
    // (0: no limit), leaving the queued replies for later requests.
    void setMaxRequestHead(qsizetype bytes) { m_maxHead = bytes; }
    QByteArrayList requests() const;

    // A raw reply: status line, the headers given, Content-Length unless
    // withLength is false (then the end of the body is the closed connection).
    static QByteArray reply(int status, const QByteArray &reason, const QByteArrayList &headers, const QByteArray &body,
        bool withLength = true);

    // A port on 127.0.0.1 with nothing listening: connections are refused.
    static quint16 closedPort();

private:
    void run();
    void serve(int fd);

    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<qsizetype> m_maxHead { 0 };
    mutable std::mutex m_mutex;
    std::deque<QByteArray> m_replies;
    QByteArrayList m_requests;
    std::thread m_thread;
};
