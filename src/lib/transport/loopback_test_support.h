#pragma once

// Loopback sockets for the transport tests' scripted peers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantel::testing {

// A socket bound to 127.0.0.1 on a free port, which it stores in `port`.
inline int bind_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A listening socket on 127.0.0.1 on a free port.
inline int listen_on_loopback(int& port) {
    const int fd = bind_loopback(port);
    ::listen(fd, 8);
    return fd;
}

// A port on 127.0.0.1 that was just free: nothing listens there.
inline int refused_loopback_port() {
    int port = 0;
    ::close(bind_loopback(port));
    return port;
}

}  // namespace vantel::testing
