#include "platform/NetSockets.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/WinError.h"

namespace {

// A refused or unreachable host is a host that does not answer: nothing to
// report about it.
bool IsNoAnswer(int error)
{
    switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
    case ETIMEDOUT: return true;
    default: return false;
    }
}

class TSocket
{
public:
    explicit TSocket(int fd) : fd_(fd) {}
    ~TSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

sTcpConnect TcpConnect(const char* address, int port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Numbers only: a probe never asks a name server.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    // glibc takes a larger number modulo 65536: another port than asked.
    if (port < 0 || port > 65535)
        return {eTcpConnect::BadAddress, EAI_SERVICE};
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int code = ::getaddrinfo(address, service.c_str(), &hints, &found); code != 0)
        return {eTcpConnect::BadAddress, code};
    struct TFree
    {
        addrinfo* list;
        ~TFree() { ::freeaddrinfo(list); }
    } freeFound{found};

    TSocket sock(::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol));
    if (sock.Fd() < 0)
        return {eTcpConnect::NoSocket, ErrnoToWinError(errno)};
    if (::connect(sock.Fd(), found->ai_addr, found->ai_addrlen) == 0)
        return {eTcpConnect::Connected, 0};
    if (errno != EINPROGRESS) {
        // Failed at once: the socket holds no error any more to be read later.
        const int error = errno;
        return IsNoAnswer(error) ? sTcpConnect{eTcpConnect::NoAnswer, 0}
                                 : sTcpConnect{eTcpConnect::SocketError, ErrnoToWinError(error)};
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    pollfd waited{sock.Fd(), POLLOUT, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = ::poll(&waited, 1, left > 0 ? int(left) : 0);
        if (ready == 0)
            return {eTcpConnect::NoAnswer, 0};
        if (ready > 0)
            break;
        if (errno != EINTR)
            return {eTcpConnect::WaitFailed, ErrnoToWinError(errno)};
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(sock.Fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return {eTcpConnect::SocketError, ErrnoToWinError(errno)};
    if (error == 0)
        return {eTcpConnect::Connected, 0};
    return IsNoAnswer(error) ? sTcpConnect{eTcpConnect::NoAnswer, 0}
                             : sTcpConnect{eTcpConnect::SocketError, ErrnoToWinError(error)};
}

bool LookupHostName(const char* address, std::string& name)
{
    name.clear();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address, &sa.sin_addr) != 1)
        return false;
    char host[1025];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, 0) != 0)
        return false;
    name = host;
    return true;
}
