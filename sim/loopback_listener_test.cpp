/*
 * Tests which texts count as loopback addresses, how connections dialled at several such addresses
 * arrive through one port, and what error a taken port gives. In the delivery test the listener's
 * thread fills a multiset that the test thread reads, so a mutex guards it and a condition
 * variable announces each arrival.
 */
#include "sim/loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <set>

namespace sim {
namespace {

TEST(LoopbackAddress, OnlyTheLoopbackNetwork) {
    const struct {
        const char* text;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},  {"127.0.1.5", true},   {"127.255.255.254", true}, {"126.255.255.255", false},
        {"128.0.0.1", false}, {"10.0.0.1", false},   {"0.0.0.0", false},        {"::1", false},
        {"localhost", false}, {"127.0.0.1x", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_loopback_address(c.text), c.loopback) << c.text;
}

// One socket takes connections to any loopback address and tells each
// connection's handler the address the client dialled.
TEST(LoopbackListener, EveryLoopbackAddressOnOnePort) {
    LoopbackListener listener;
    listener.listen(0, "test");
    ASSERT_GT(listener.port(), 0);
    std::mutex mutex;
    std::condition_variable seen_more;
    std::multiset<std::string> seen;
    listener.start([&](int fd, const std::string& address) {
        ::close(fd);
        std::lock_guard lock(mutex);
        seen.insert(address);
        seen_more.notify_all();
    });

    const std::multiset<std::string> dialled = {"127.0.0.1", "127.0.1.7", "127.0.39.16", "127.200.0.3"};
    for (const auto& address : dialled) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(listener.port()));
        ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &addr.sin_addr), 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << address;
        ::close(fd);
    }
    std::unique_lock lock(mutex);
    // connect() can return before the handler has run, so the test waits until four addresses are
    // in; after 30 seconds the comparison below shows which are lacking.
    seen_more.wait_for(lock, std::chrono::seconds(30), [&] { return seen.size() >= dialled.size(); });
    EXPECT_EQ(seen, dialled);
    // Unlocked before stop(), so that a handler waiting for the mutex can still finish.
    lock.unlock();
    listener.stop();
}

TEST(LoopbackListener, PortInUseIsAnError) {
    LoopbackListener first, second;
    first.listen(0, "first");
    try {
        second.listen(first.port(), "monitoring");
        FAIL() << "the port was taken";
    } catch (const std::runtime_error& e) {
        // Position 0 means the message begins with this text; the system's reason may follow.
        EXPECT_EQ(std::string(e.what()).find("cannot listen on port " + std::to_string(first.port()) + " (monitoring)"),
                  0u)
            << e.what();
    }
}

}  // namespace
}  // namespace sim
