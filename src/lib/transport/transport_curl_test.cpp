/*
 * Exercises curl_http_request over real loopback sockets, judging both what the caller gets back
 * and what arrived on the wire. Each ScriptedServer runs one background thread that accepts a
 * client, reads a request, records it and sends what the test's script returns for it. It serves a
 * single connection at a time, so a client that holds on to an old connection keeps its next one
 * waiting. The tests compare the recorded requests and the connection count with the returned
 * body, or with the type, text and delivery of the exception.
 */
#include "lib/transport/transport_curl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/transport/loopback_test_support.h"

namespace vantel {
namespace {

using ::testing::HasSubstr;

// A loopback HTTP server answering each connection with a scripted reply:
// the bytes to send, then how long to hold the connection open.
class ScriptedServer {
public:
    // The bytes go out raw, so a script writes its own status line and headers and can also
    // announce more than it sends.
    struct Reply {
        std::string bytes;
        int hold_ms = 0;
        // Read the next request on the same connection instead of closing.
        bool keep_open = false;
    };
    using Script = std::function<Reply(const std::string& request)>;

    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        fd_ = testing::listen_on_loopback(port_);
        // Started last: serve() reads fd_ without a lock, so the socket has to be in place before
        // the thread runs.
        thread_ = std::thread([this] { serve(); });
    }

    ~ScriptedServer() {
        // The flag comes first so that the thread can leave its loops, and the socket is closed
        // only after the join because serve() still polls it until then.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::vector<std::string> requests() {
        // Returns a copy, since the server thread may append while the test looks at the result.
        const std::lock_guard lock(mutex_);
        return requests_;
    }

    int connections() const { return connections_; }

private:
    void serve() {
        while (!stop_) {
            // The short poll keeps the thread from blocking in accept, so stop_ is noticed within
            // about 50 ms when no client comes.
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            // Counted on accept, before any request is read.
            ++connections_;
            for (;;) {
                const std::string request = read_request(client);
                if (request.empty()) {
                    break;  // the client closed the connection
                }
                {
                    // Recorded before the reply is sent: once the client has its answer,
                    // requests() already holds the request.
                    const std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                }
                const Reply reply = script_(request);
                (void)::send(client, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
                // Slept in 10 ms slices, so a reply held for 10 seconds does not delay the
                // destructor by that long.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.hold_ms);
                while (!stop_ && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (!reply.keep_open || stop_) {
                    break;
                }
            }
            ::close(client);
        }
    }

    // Head and, when announced, the body; bounded by a short poll.
    static std::string read_request(int client) {
        std::string data;
        char buf[4096];
        // At most 100 rounds, each waiting up to 20 ms, so about two seconds. Whatever has arrived
        // by then is returned, and nothing at all counts in serve() as the end of the connection.
        for (int rounds = 0; rounds < 100; ++rounds) {
            const auto head_end = data.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                // A match past the head belongs to the body and is ignored; without the header the
                // body counts as empty. The 16 skips the header's name, colon and space. With the
                // head ending at offset 120 and a length of 7, the request is complete at 120 + 4
                // + 7 = 131 bytes.
                const auto length_at = data.find("Content-Length: ");
                const std::size_t length =
                    length_at == std::string::npos || length_at > head_end ? 0 : std::stoul(data.substr(length_at + 16));
                if (data.size() >= head_end + 4 + length) {
                    break;
                }
            }
            pollfd ready{client, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) {
                continue;
            }
            const auto n = ::recv(client, buf, sizeof(buf), 0);
            if (n <= 0) {
                break;
            }
            data.append(buf, static_cast<std::size_t>(n));
        }
        return data;
    }

    Script script_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<int> connections_ = 0;
    // Must be joined in the destructor's body: mutex_ and requests_ are declared later, so they
    // are destroyed before this member.
    std::thread thread_;
    // Guards requests_ only; the flag and the counter are atomic.
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// Each header line in `extra` must bring its own line end. The reply announces the close because
// the server hangs up after it unless keep_open is set.
std::string answer(const std::string& status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "Connection: close\r\n\r\n" + body;
}

HttpRequest request_for(const std::string& url) {
    HttpRequest request;
    request.url = url;
    // Keeps the stalled cases short; the expected text "read timeout=1" depends on this value.
    request.timeout_seconds = 1;
    return request;
}

TEST(CurlTransport, PostsBodyAndHeaders) {
    ScriptedServer server([](const std::string&) { return ScriptedServer::Reply{answer("200 OK", "\x01\x02")}; });
    HttpRequest request = request_for(server.url("/tablets/app?TabletID=1&exec=1"));
    request.method = "POST";
    request.body = "payload";
    request.headers = {{"Authorization", "OAuth t"}, {"Content-Type", "application/x-protobuf"}};
    EXPECT_EQ(curl_http_request(request), "\x01\x02");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0], ::testing::StartsWith("POST /tablets/app?TabletID=1&exec=1 HTTP/1.1\r\n"));
    EXPECT_THAT(requests[0], HasSubstr("\r\nAuthorization: OAuth t\r\n"));
    EXPECT_THAT(requests[0], HasSubstr("\r\nContent-Type: application/x-protobuf\r\n"));
    EXPECT_THAT(requests[0], ::testing::EndsWith("\r\n\r\npayload"));
    // The server never sends an interim 100 reply, so a client that announced Expect would hold
    // its body back waiting for one.
    EXPECT_THAT(requests[0], ::testing::Not(HasSubstr("Expect:")));
}

// A worker reading one host's pages one after another connects once; moving
// to another host closes the idle connection (the other host's server sees
// the end of it and takes the next connection).
TEST(CurlTransport, KeepsOneConnectionPerThread) {
    const auto keep_open = [](const std::string&) {
        return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 0, true};
    };
    ScriptedServer first(keep_open), second(keep_open);
    for (const ScriptedServer* server : {&first, &first, &first, &second, &second, &first}) {
        EXPECT_EQ(curl_http_request(request_for(server->url("/page"))), "ok");
    }
    // Three pages over one connection, then one more over a second after the visit to the other
    // host: 4 requests, 2 connections.
    EXPECT_EQ(first.requests().size(), 4u);
    EXPECT_EQ(first.connections(), 2);
    EXPECT_EQ(second.requests().size(), 2u);
    EXPECT_EQ(second.connections(), 1);
    // Another thread has a connection of its own.
    std::thread([&] { EXPECT_EQ(curl_http_request(request_for(second.url("/page"))), "ok"); }).join();
    EXPECT_EQ(second.connections(), 2);
}

TEST(CurlTransport, FollowsRedirects) {
    ScriptedServer server([](const std::string& request) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (request.rfind("GET /old ", 0) == 0) {
            return ScriptedServer::Reply{answer("302 Found", "", "Location: /new\r\n")};
        }
        return ScriptedServer::Reply{answer("200 OK", "{}")};
    });
    EXPECT_EQ(curl_http_request(request_for(server.url("/old"))), "{}");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(CurlTransport, TransportFailuresSpeakAgainstTheHost) {
    ScriptedServer not_found([](const std::string&) { return ScriptedServer::Reply{answer("404 Not Found", "no")}; });
    ScriptedServer silent([](const std::string&) { return ScriptedServer::Reply{"", 10000}; });
    const std::string refused = "http://127.0.0.1:" + std::to_string(testing::refused_loopback_port()) + "/";

    ScriptedServer hangs_up([](const std::string&) { return ScriptedServer::Reply{""}; });
    // Captures `refused` by reference, which is sound because the string is declared earlier and
    // so outlives the server's thread.
    ScriptedServer redirects_away([&refused](const std::string&) {
        return ScriptedServer::Reply{answer("302 Found", "", "Location: " + refused + "\r\n")};
    });

    // Only a request that never went out may be sent again when repeating
    // it is not safe.
    struct Case {
        const char* name;
        std::string url;
        const char* text;
        Delivery delivery;
    };
    // The redirect case ends in a refused connection like the plain one, yet counts as maybe_sent
    // because its first hop already reached a server.
    const Case cases[] = {
        {"error status", not_found.url("/x"), "404", Delivery::maybe_sent},
        {"no answer", silent.url("/x"), "Read timed out. (read timeout=1)", Delivery::maybe_sent},
        {"closed without an answer", hangs_up.url("/x"), "", Delivery::maybe_sent},
        {"refused", refused, "", Delivery::not_sent},
        {"refused after a redirect", redirects_away.url("/x"), "", Delivery::maybe_sent},
        {"unsupported scheme", "grpcs://127.0.0.1:1/x", "grpcs", Delivery::not_sent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            curl_http_request(request_for(c.url));
            ADD_FAILURE() << "no error";
        } catch (const HttpTransportError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.text));
            EXPECT_EQ(error.delivery, c.delivery);
        }
    }
}

// An answer past the limit fails its request (and not as a fault of the
// host's transport); one of exactly the limit still reads.
TEST(CurlTransport, AnswersAreBoundedInSize) {
    const std::string page(5000, 'p');
    ScriptedServer server([&](const std::string&) { return ScriptedServer::Reply{answer("200 OK", page)}; });
    struct Case {
        std::size_t limit;
        bool reads;
    };
    // The page is 5000 bytes, so 5000 is the last limit that fails nothing and 4999 the first that
    // must refuse.
    for (const Case c : {Case{5000, true}, Case{4999, false}, Case{100, false}, Case{MAX_HTTP_ANSWER_BYTES, true}}) {
        SCOPED_TRACE(c.limit);
        HttpRequest request = request_for(server.url("/big"));
        request.max_answer_bytes = c.limit;
        if (c.reads) {
            EXPECT_EQ(curl_http_request(request), page);
            continue;
        }
        try {
            curl_http_request(request);
            ADD_FAILURE() << "read";
        } catch (const HttpTransportError& error) {
            // A refusal for size must arrive as some other type, or the host would be blamed for
            // an answer it delivered properly.
            ADD_FAILURE() << "counted against the host: " << error.what();
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "answer larger than " + std::to_string(c.limit) + " bytes refused");
        }
    }
    EXPECT_EQ(MAX_HTTP_ANSWER_BYTES, std::size_t{1} << 30);
}

// The room made ahead for an answer, too little, exact, far too much (in
// huge pages) or beyond the limit, changes neither the answer nor the limit.
TEST(CurlTransport, RoomMadeAheadLeavesTheAnswerAsItCame) {
    std::string page(9 << 20, 'p');
    // Marks the uniform page so that a misplaced stretch can show in the comparison. The step of
    // 4093 moves the letter on by 11 each time (a, l, w, h) and drifts against 4096-byte blocks.
    for (std::size_t i = 0; i < page.size(); i += 4093) {
        page[i] = static_cast<char>('a' + i % 26);
    }
    ScriptedServer server([&](const std::string&) { return ScriptedServer::Reply{answer("200 OK", page)}; });
    struct Case {
        std::size_t room;
        std::size_t limit;
        bool reads;
    };
    // The page is 9437184 bytes. The last case makes 64 MiB of room but sets the limit one byte
    // below the page, so ample room must not let the answer through.
    const Case cases[] = {
        {0, MAX_HTTP_ANSWER_BYTES, true},         {100, MAX_HTTP_ANSWER_BYTES, true},
        {page.size(), MAX_HTTP_ANSWER_BYTES, true}, {64 << 20, MAX_HTTP_ANSWER_BYTES, true},
        {64 << 20, page.size() - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.room) + " bytes of room, limit " + std::to_string(c.limit));
        HttpRequest request = request_for(server.url("/big"));
        request.expected_answer_bytes = c.room;
        request.max_answer_bytes = c.limit;
        if (c.reads) {
            EXPECT_EQ(curl_http_request(request), page);
        } else {
            EXPECT_THROW(curl_http_request(request), std::runtime_error);
        }
    }
}

// A request that must not be repeated never travels on a kept connection,
// which the client would silently resend on if the server had closed it.
TEST(CurlTransport, FreshConnectionIsOpenedAndNotKept) {
    // The server is willing to keep the connection, so closing it is left to the client.
    ScriptedServer server([](const std::string&) {
        return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 0, true};
    });
    HttpRequest fresh = request_for(server.url("/change"));
    fresh.fresh_connection = true;
    // Two changes, each on a connection of its own; then two reads share one.
    for (const HttpRequest& request : {fresh, fresh, request_for(server.url("/read")), request_for(server.url("/read"))}) {
        EXPECT_EQ(curl_http_request(request), "ok");
    }
    EXPECT_EQ(server.requests().size(), 4u);
    // One connection for each of the two changes and one shared by the reads: 1 + 1 + 1.
    EXPECT_EQ(server.connections(), 3);
}

TEST(CurlTransport, StallInTheBodyDoesNotSpeakAgainstTheHost) {
    ScriptedServer server([](const std::string&) {
        // Announces 100 bytes, sends 10 and then holds the connection well past the client's
        // one-second timeout.
        return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial\"", 10000};
    });
    try {
        curl_http_request(request_for(server.url("/x")));
        ADD_FAILURE() << "no error";
    } catch (const HttpTransportError& error) {
        ADD_FAILURE() << "marked as transport failure: " << error.what();
    } catch (const TransportFailure& error) {
        // The host did answer with a head, so the failure carries the broader type, while the
        // delivery stays maybe_sent because the request had arrived.
        EXPECT_THAT(error.what(), HasSubstr("Read timed out"));
        EXPECT_EQ(error.delivery, Delivery::maybe_sent);
    }
}

}  // namespace
}  // namespace vantel
