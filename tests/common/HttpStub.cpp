#include "common/HttpStub.h"

#include <chrono>
#include <future>
#include <memory>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testutil {

namespace {

constexpr int kPollMs = 50;
constexpr int kIoTimeoutMs = 10000;
constexpr qsizetype kMaxHead = 64 * 1024;

// The request line and headers; false when the client leaves first.
bool ReadRequest(QTcpSocket& socket, const std::atomic<bool>& stop, sHttpRequest& request)
{
    QByteArray data;
    int waited = 0;
    while (!data.contains("\r\n\r\n")) {
        if (stop || waited > kIoTimeoutMs || data.size() > kMaxHead)
            return false;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kPollMs)) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return false;
            waited += kPollMs;
            continue;
        }
        data += socket.readAll();
    }
    const QList<QByteArray> lines = data.left(data.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3)
        return false;
    request.method = first[0];
    request.target = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    return true;
}

// Writes everything while the client takes it; false when it left.
bool WriteAll(QTcpSocket& socket, const QByteArray& bytes)
{
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kIoTimeoutMs))
            return false;
    }
    return true;
}

QByteArray Response(int status, const QByteArray& reason, const QByteArray& extraHeaders, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: text/plain\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders
        + "\r\n" + body;
}

} // namespace

QByteArray sHttpRequest::Header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

TLoopbackServer::~TLoopbackServer()
{
    Stop();
}

void TLoopbackServer::Start()
{
    std::promise<quint16> listening;
    std::future<quint16> port = listening.get_future();
    thread_ = std::thread([this, &listening] {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            listening.set_value(0);
            return;
        }
        listening.set_value(server.serverPort());
        while (!stop_) {
            if (!server.hasPendingConnections() && !server.waitForNewConnection(kPollMs))
                continue;
            const std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            if (!socket)
                continue;
            Serve(server, *socket);
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(1000);
        }
    });
    port_ = port.get();
}

void TLoopbackServer::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

void TLoopbackServer::Record(const sHttpRequest& request)
{
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(request);
    changed_.notify_all();
}

std::vector<sHttpRequest> TLoopbackServer::Requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

bool TLoopbackServer::WaitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

THttpStub::THttpStub(Handler handler)
    : handler_(std::move(handler))
{
    Start();
}

THttpStub::~THttpStub()
{
    Stop();
}

QString THttpStub::Address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

void THttpStub::Release()
{
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
    changed_.notify_all();
}

void THttpStub::Serve(QTcpServer& server, QTcpSocket& socket)
{
    sHttpRequest request;
    if (!ReadRequest(socket, stop_, request))
        return;
    Record(request);
    const sHttpReply reply = handler_(request);
    if (reply.overlapWindowMs > 0
        && (server.hasPendingConnections() || server.waitForNewConnection(reply.overlapWindowMs)))
        overlapped_ = true;
    if (reply.held) {
        // Until the test lets it go, or the stub stops: no clock, which a
        // slow build could outrun before the test looks.
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return released_ || stop_; });
    }
    if (reply.silent) {
        // The client's time-out ends the connection.
        while (!stop_ && socket.state() == QAbstractSocket::ConnectedState) {
            if (socket.waitForReadyRead(kPollMs))
                socket.readAll();
        }
        return;
    }
    if (reply.dripMs > 0) {
        if (!WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1048576\r\n"
                              "Connection: close\r\n\r\n"))
            return;
        while (!stop_ && socket.state() == QAbstractSocket::ConnectedState) {
            if (!WriteAll(socket, "x"))
                return;
            // The client leaving ends the wait early.
            if (socket.waitForReadyRead(reply.dripMs))
                socket.readAll();
        }
        return;
    }
    if (reply.streamBytes >= 0) {
        if (!WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"))
            return;
        const QByteArray chunk(1024 * 1024, 'x');
        for (qint64 sent = 0; sent < reply.streamBytes && !stop_; sent += chunk.size()) {
            if (!WriteAll(socket, chunk.left(reply.streamBytes - sent)))
                return;
        }
        return;
    }
    WriteAll(socket, Response(reply.status, "Stub", reply.headers, reply.body));
}

THttpStubProxy::THttpStubProxy(const QByteArray& user, const QByteArray& password)
    : user_(user)
    , password_(password)
{
    Start();
}

THttpStubProxy::~THttpStubProxy()
{
    Stop();
}

void THttpStubProxy::Serve(QTcpServer&, QTcpSocket& socket)
{
    sHttpRequest request;
    if (!ReadRequest(socket, stop_, request))
        return;
    Record(request);
    if (!user_.isEmpty()
        && request.Header("Proxy-Authorization") != "Basic " + (user_ + ':' + password_).toBase64()) {
        WriteAll(socket, Response(407, "Proxy Authentication Required",
                                  "Proxy-Authenticate: Basic realm=\"stub\"\r\n", QByteArray()));
        return;
    }
    // Only services on 127.0.0.1 are reached.
    const QByteArray local = "http://127.0.0.1:";
    const qsizetype slash = request.target.indexOf('/', local.size());
    bool portOk = false;
    const quint16 port = request.target.mid(local.size(), slash - local.size()).toUShort(&portOk);
    if (!request.target.startsWith(local) || slash < 0 || !portOk) {
        WriteAll(socket, Response(502, "Not Forwarded", QByteArray(), QByteArray()));
        return;
    }
    QTcpSocket upstream;
    upstream.connectToHost(QHostAddress::LocalHost, port);
    if (!upstream.waitForConnected(kIoTimeoutMs)) {
        WriteAll(socket, Response(502, "Not Forwarded", QByteArray(), QByteArray()));
        return;
    }
    WriteAll(upstream, request.method + ' ' + request.target.mid(slash) + " HTTP/1.1\r\nHost: 127.0.0.1:"
                 + QByteArray::number(port) + "\r\nUser-Agent: " + request.Header("User-Agent")
                 + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (upstream.bytesAvailable() > 0 || upstream.waitForReadyRead(kIoTimeoutMs))
        answer += upstream.readAll();
    answer += upstream.readAll();
    WriteAll(socket, answer);
}

quint16 RefusingPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

void TProxyEnvironment::Set(const char* name, const QByteArray& value)
{
    qputenv(name, value);
}

void TProxyEnvironment::Clear()
{
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "ALL_PROXY", "NO_PROXY"})
        qunsetenv(name);
}

} // namespace testutil
