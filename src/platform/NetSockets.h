#pragma once

// The two socket services of the subnet probe: a TCP connection attempt
// bounded by a time-out, and the reverse name lookup of an IPv4 address.
// Neither resolves a name through the network: addresses are numeric texts.
//
// Thread safety: no shared state; any thread.

#include <cstdint>
#include <string>

enum class eTcpConnect : std::uint8_t {
    Connected,   // the connection completed
    NoAnswer,    // refused, unreachable, or no answer within the time-out
    BadAddress,  // the address or the port is not numeric (status: the getaddrinfo code)
    NoSocket,    // no socket could be made (status: Windows error number)
    WaitFailed,  // waiting for the connection failed (status: Windows error number)
    SocketError, // the connection ended with another error (status: Windows error number)
};

struct sTcpConnect
{
    eTcpConnect result = eTcpConnect::NoAnswer;
    int status = 0;
};

// Starts a non-blocking connection to the numeric IPv4 address and port and
// waits for it at most timeoutMs milliseconds (a negative time-out counts as
// 0); the socket is closed before the return either way.
sTcpConnect TcpConnect(const char* address, int port, int timeoutMs);

// The host name of a numeric IPv4 address as the system's resolver gives it
// (getnameinfo without flags: an address without a name gives its own
// numeric text back); false when the lookup fails.
bool LookupHostName(const char* address, std::string& name);
