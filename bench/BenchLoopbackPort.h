#pragma once

// A port of 127.0.0.1 that this process holds, so nobody else can take it:
// bound alone, every connection to it is refused; listening, the system
// completes the connections and nobody ever reads or answers them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class TLoopbackPort
{
public:
    explicit TLoopbackPort(bool listening = false)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof sa;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0
            && (!listening || ::listen(fd_, 16) == 0)
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &size) == 0)
            port_ = ntohs(sa.sin_port);
    }
    ~TLoopbackPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TLoopbackPort(const TLoopbackPort&) = delete;
    TLoopbackPort& operator=(const TLoopbackPort&) = delete;

    // 0 when no port could be had.
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
