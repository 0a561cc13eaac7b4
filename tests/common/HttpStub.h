#pragma once

// A web service and an HTTP proxy for tests, each listening on 127.0.0.1 on
// a thread of its own (so a client that waits on the main thread never
// serves them), serving one connection at a time and recording what they
// received. Nothing here connects beyond 127.0.0.1: the proxy forwards only
// to addresses on it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace testutil {

// One request as received.
struct sHttpRequest
{
    QByteArray method;
    QByteArray target; // as on the request line: absolute through a proxy
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The value of the first header of that name (any case); empty without one.
    QByteArray Header(const QByteArray& name) const;
};

// What the service does with a request.
struct sHttpReply
{
    int status = 200;
    QByteArray body;
    // Never answers: waits until the client gives up.
    bool silent = false;
    // Answers once the test calls Release().
    bool held = false;
    // Waits this long for another connection before answering, noting one
    // that comes (two requests in progress at once).
    int overlapWindowMs = 0;
    // 0 or more: sends that many bytes as the body, without a length, while
    // the client takes them.
    qint64 streamBytes = -1;
    // More than 0: after the status line and headers (a body of a megabyte
    // announced), one byte every dripMs until the client leaves.
    int dripMs = 0;
    // Header lines added to the answer, each ending in "\r\n"
    // ("Location: ...\r\n" with a status 302).
    QByteArray headers;
};

// The serving thread shared by the service and the proxy.
class TLoopbackServer
{
public:
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    quint16 Port() const { return port_; }
    std::vector<sHttpRequest> Requests() const;
    // Waits until count requests have arrived; false after timeoutMs.
    bool WaitForRequests(std::size_t count, int timeoutMs = 10000) const;

protected:
    TLoopbackServer() = default;
    ~TLoopbackServer();
    // Starts the thread; Serve runs on it for each connection.
    void Start();
    // Ends the thread; the derived class's destructor calls it first.
    void Stop();
    virtual void Serve(QTcpServer& server, QTcpSocket& socket) = 0;
    void Record(const sHttpRequest& request);

    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;

private:
    void Run();

    std::vector<sHttpRequest> requests_;
    std::thread thread_;
    quint16 port_ = 0;
};

class THttpStub : public TLoopbackServer
{
public:
    // handler runs on the stub's thread for each request.
    using Handler = std::function<sHttpReply(const sHttpRequest&)>;
    explicit THttpStub(Handler handler);
    ~THttpStub();

    // "http://127.0.0.1:<port>".
    QString Address() const;
    // Whether a connection came while a request with an overlap window was
    // being answered.
    bool Overlapped() const { return overlapped_; }
    // Lets held replies go, now and from now on.
    void Release();

private:
    void Serve(QTcpServer& server, QTcpSocket& socket) override;

    Handler handler_;
    std::atomic<bool> overlapped_{false};
    bool released_ = false;
};

class THttpStubProxy : public TLoopbackServer
{
public:
    // With a user, a request without "Proxy-Authorization: Basic" of user and
    // password gets 407 and is not forwarded.
    explicit THttpStubProxy(const QByteArray& user = QByteArray(), const QByteArray& password = QByteArray());
    ~THttpStubProxy();

private:
    void Serve(QTcpServer& server, QTcpSocket& socket) override;

    const QByteArray user_;
    const QByteArray password_;
};

// A port of 127.0.0.1 that nothing listens on: connections are refused.
quint16 RefusingPort();

// The proxy variables of the environment (http_proxy, https_proxy,
// all_proxy, no_proxy, each in lower and upper case), which the web client
// follows while the setting ProxyON is 0. Every test program starts with
// them cleared (TestMain), so that no proxy of the machine carries a test's
// request beyond 127.0.0.1; a test that sets them for its own stub does so
// through this object, which clears them again when it goes.
class TProxyEnvironment
{
public:
    TProxyEnvironment() { Clear(); }
    ~TProxyEnvironment() { Clear(); }
    TProxyEnvironment(const TProxyEnvironment&) = delete;
    TProxyEnvironment& operator=(const TProxyEnvironment&) = delete;

    void Set(const char* name, const QByteArray& value);
    static void Clear();
};

} // namespace testutil
