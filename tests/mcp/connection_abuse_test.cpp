// Peers that misuse the connection itself, against the running server: floods of header
// bytes, clients that trickle, framing faults, half-closed sockets. The server must stay
// small in memory and answer everyone else.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "mcp_test_support.hpp"

namespace dovrenik::mcp::testing {
namespace {

// Each test starts its own ServerHarness and writes raw bytes to its port, so that the split, the
// pace and the closing of a request are under the test's control. A misbehaving socket is held
// open or fed while harness.post or harness.rpc acts as the ordinary client beside it, or its own
// answer is read back and its status line checked. The server runs inside the test process, which
// is why its open connections can be counted directly and its memory read as the process's own.
// Reading to the end works only where the server closes, so requests either ask for that or
// provoke it.
constexpr const char* kPing = R"({"jsonrpc":"2.0","method":"ping","id":1})";

// The process's resident memory in KiB.
std::size_t resident_kib() { return process_status_number("VmRSS:"); }

TEST(ConnectionAbuse, FloodedHeadsAreCutOffWithoutGrowingTheProcess) {
    ServerHarness harness;
    // One request is answered before the baseline is taken, so what the server sets up for its
    // first request is not counted as growth.
    ASSERT_EQ(harness.post(kPing).status, 200);
    const std::string host = fmt::format("Host: 127.0.0.1:{}\r\n", harness.port());
    struct Row {
        const char* what;
        std::string start;
        std::string filler;  // sent again and again
    };
    // No row ever sends the blank line that ends a head: the first keeps adding whole lines, the
    // second stays inside one header line, the third inside the request line.
    const std::vector<Row> rows = {
        {"header lines without end", "POST /mcp HTTP/1.1\r\n" + host,
         "X-Fill: " + std::string(1000, 'a') + "\r\n"},
        {"one header line without end",
         "POST /mcp HTTP/1.1\r\n" + host + "X-Fill: ", std::string(1024, 'a')},
        {"a request line without end", "POST /mcp?", std::string(1024, 'a')},
    };
    // Only a stop for the loop, should the server never cut the flood off; the bound that is
    // checked below is 64 MiB.
    constexpr std::size_t kGigabyte = std::size_t{1} << 30;
    constexpr std::size_t kAllowedGrowthKib = 32 * 1024;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Taken anew for each row, so memory still held after one flood is not charged to the
        // next.
        const std::size_t baseline = resident_kib();
        // Shared by two threads, hence atomic. It starts at the baseline and only rises, so the
        // unsigned difference below cannot wrap.
        std::atomic<std::size_t> peak{baseline};
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling) {
                // The load and the store are two steps, which is enough because this thread is the
                // only one that writes the peak.
                peak = std::max(peak.load(), resident_kib());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        ClientSocket flood(harness.port());
        ASSERT_TRUE(flood.send_all(row.start));
        // Sent in blocks of at least 64 KiB: the 1,010-byte header line goes in 65 times, for
        // 65,650 bytes, and the 1,024-byte fillers 64 times, for exactly 65,536.
        std::string burst;
        while (burst.size() < 64 * 1024) burst += row.filler;
        std::size_t sent = 0;
        std::string answer;
        // A failed send also ends the loop, since the server may close before its answer has been
        // seen here.
        while (sent < kGigabyte && flood.send_all(burst)) {
            sent += burst.size();
            char buffer[4096];
            // Without waiting, so the flood goes on while there is no answer yet; a blocking read
            // would stop it after the first burst.
            ssize_t count = ::recv(flood.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0) {
                answer.append(buffer, static_cast<std::size_t>(count));
                break;
            }
        }
        // Adds what follows the first piece, or whatever can still be read when the loop ended on
        // a failed send.
        answer += flood.read_to_end();
        // Cleared before the join, which would otherwise never return. The peak is final once the
        // thread has ended.
        sampling = false;
        sampler.join();

        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the answer begins with the status line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 431 ", 0), 0u) << answer.substr(0, 100);
        // The count covers what the kernel took, socket buffers included, so it runs ahead of what
        // the server has read; the bound leaves room for that.
        EXPECT_LT(sent, std::size_t{64} << 20) << "the connection was not cut off";
        EXPECT_LT(peak.load() - baseline, kAllowedGrowthKib);
        // An unsigned 90,000 - 100,000 would wrap to a huge number if the process had shrunk, so
        // the smaller of baseline and current size is subtracted.
        EXPECT_LT(resident_kib() - std::min(baseline, resident_kib()), kAllowedGrowthKib);
        EXPECT_EQ(harness.post(kPing).status, 200);
    }
}

TEST(ConnectionAbuse, TricklingConnectionsLeaveRoomForAWellBehavedClient) {
    ServerHarness harness;
    // Far more than the 256 connections the server may hold open, so most of these cannot keep a
    // place.
    constexpr int kSlowClients = 1000;
    std::vector<std::unique_ptr<ClientSocket>> slow;
    // Stops after a complete header line but before the blank one, so the server is left waiting
    // for the rest of the head.
    const std::string start = fmt::format(
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n",
        harness.port());
    for (int i = 0; i < kSlowClients; ++i) {
        slow.push_back(std::make_unique<ClientSocket>(harness.port()));
        // The result is not checked: a client that was already pushed out may fail to send, and
        // that is allowed. The vector keeps the sockets open until the test ends.
        slow.back()->send_all(start);
    }
    for (int round = 0; round < 3; ++round) {
        // Closed connections are among these. MSG_NOSIGNAL turns the SIGPIPE such a write would
        // raise into an error, and MSG_DONTWAIT keeps one full socket from holding up the round.
        for (auto& client : slow) {
            ::send(client->fd(), "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        for (int call = 0; call < 5; ++call) {
            auto answer = harness.rpc("tools/call", {{"name", "get_status"}});
            EXPECT_TRUE(answer.contains("result")) << answer.dump();
        }
        // Checked while the slow clients still hold their sockets, so the bound is seen under
        // load.
        EXPECT_LE(harness.server.open_connections(), 256u);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

TEST(ConnectionAbuse, AtTheCapTrickledBodiesWithoutTheTokenMakeRoomForAnAgent) {
    ServerHarness harness;
    constexpr int kTricklers = 260;  // beyond the cap of 256
    constexpr int kTrickleThreads = 4;
    // A whole head that promises 60,000 bytes, under the 65,536 allowed without the token, so it
    // is not refused for its length. At one byte per 200 microseconds or slower, the body takes at
    // least 12 seconds.
    const std::string head = fmt::format(
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
        "Content-Length: 60000\r\n\r\n",
        harness.port());
    std::vector<std::unique_ptr<ClientSocket>> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.push_back(std::make_unique<ClientSocket>(harness.port()));
        // Without this, TCP may hold single bytes back and join them, and the server would see
        // fewer, larger arrivals.
        int on = 1;
        ::setsockopt(tricklers.back()->fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        tricklers.back()->send_all(head);
    }
    // A body byte every fraction of a millisecond: each read brings more, so a worker
    // reading one of them always finds something to read, and keeps it unless pushed out.
    std::atomic<bool> trickling{true};
    std::vector<std::thread> trickle;
    for (int t = 0; t < kTrickleThreads; ++t) {
        trickle.emplace_back([&, t] {
            while (trickling) {
                // Each thread takes every fourth socket from its own number on: thread 1 feeds 1,
                // 5, 9 up to 257. That is 65 sockets each, and none is shared.
                for (int i = t; i < kTricklers; i += kTrickleThreads) {
                    ::send(tricklers[i]->fd(), " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    // The calls below prove something only when every place is taken; earlier, they might simply
    // find a free one.
    while (harness.server.open_connections() < 256) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int call = 0; call < 20; ++call) {
        auto answer = harness.rpc("tools/call", {{"name", "get_status"}});
        EXPECT_TRUE(answer.contains("result")) << answer.dump();
    }
    EXPECT_LE(harness.server.open_connections(), 256u);
    // The threads use the sockets in tricklers, so they are stopped and joined before that vector
    // is destroyed.
    trickling = false;
    for (auto& thread : trickle) thread.join();
}

TEST(ConnectionAbuse, ARequestMustArriveWithinItsDeadline) {
    ServerHarness harness;
    ClientSocket slow(harness.port());
    ASSERT_TRUE(
        slow.send_all(fmt::format("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", harness.port())));
    // Every read brings a little more, so no per-read time-out would ever fire.
    std::string answer;
    // At most 60 rounds of half a second, so the refusal has about 30 seconds to come; the loop
    // ends with the first bytes of it.
    for (int i = 0; i < 60 && answer.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::send(slow.fd(), "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t count = ::recv(slow.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        // Nothing to read and a closed peer both leave the answer empty, so the check after the
        // loop fails if no refusal came.
        if (count > 0) answer.assign(buffer, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
}

TEST(ConnectionAbuse, FramingFaultsAndHalfClosedClients) {
    ServerHarness harness;
    // Left open before the blank line, so that each row can add its own framing headers and then
    // end the head itself.
    const std::string head = fmt::format(
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n",
        harness.port());
    struct Row {
        const char* what;
        std::string request;
        int status;
        // An empty prefix matches any body, so those rows check only the status.
        std::string body_prefix;
    };
    const std::vector<Row> rows = {
        {"negative length", head + "Content-Length: -5\r\n\r\n" + kPing, 400,
         "Failed to buffer the request body: invalid Content-Length"},
        {"length not a number", head + "Content-Length: 4x\r\n\r\n" + kPing, 400,
         "Failed to buffer the request body: invalid Content-Length"},
        {"two lengths that differ", head + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n", 400,
         "Failed to buffer the request body: invalid Content-Length"},
        {"length and chunked together",
         head + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400,
         "Failed to buffer the request body: "},
        {"unknown transfer coding", head + "Transfer-Encoding: gzip\r\n\r\n", 501, ""},
        {"folded header line", head + " folded\r\nContent-Length: 0\r\n\r\n", 400, ""},
        {"another HTTP version",
         fmt::format("POST /mcp HTTP/2.0\r\nHost: 127.0.0.1:{}\r\n\r\n", harness.port()), 505, ""},
        {"not HTTP at all", "hello\r\n\r\n", 400, ""},
        {"chunked body in HTTP/1.0",
         "POST /mcp HTTP/1.0\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
         "Connection: keep-alive\r\n\r\n" +
             fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", std::strlen(kPing), kPing),
         400, "Failed to buffer the request body: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row gets a connection of its own, because a framing fault leaves no reliable place
        // where a next request would begin.
        auto reply = raw_exchange(harness.port(), row.request);
        EXPECT_EQ(reply.status, row.status);
        EXPECT_EQ(reply.body.rfind(row.body_prefix, 0), 0u) << reply.body;
    }

    // A client that shuts its sending side after a whole request still gets the answer,
    // also when the request is split or has a chunked body.
    const std::vector<std::string> half_closed = {
        build_request(harness.port(), kPing, {}),
        head + fmt::format("Content-Length: {}\r\n\r\n{}", std::strlen(kPing), kPing),
        head + fmt::format("Transfer-Encoding: chunked\r\n\r\n{:x}\r\n{}\r\n0\r\n\r\n",
                           std::strlen(kPing), kPing),
    };
    for (const auto& request : half_closed) {
        ClientSocket client(harness.port());
        // In the two requests built on head, ten bytes are exactly "POST /mcp ", so the cut falls
        // inside the request line.
        ASSERT_TRUE(client.send_all(request.substr(0, 10)));
        // Gives the first piece time to arrive alone; sent back to back, the two could reach the
        // server in one read.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(client.send_all(request.substr(10)));
        ::shutdown(client.fd(), SHUT_WR);
        // The two requests built on head do not ask for a close, so this read ends only if the
        // server closes after answering a client that can send no more.
        auto reply = parse_reply(client.read_to_end());
        EXPECT_EQ(reply.status, 200) << request;
        EXPECT_EQ(reply.body, R"({"jsonrpc":"2.0","result":{},"id":1})");
    }
}

TEST(ConnectionAbuse, PipelinedAndContinuedRequestsAreAnsweredInTurn) {
    ServerHarness harness;
    std::string first = build_request(harness.port(), kPing, {});
    // The 19 bytes are the header with its line end. Without it the first request leaves the
    // connection open for the second, which keeps the header so that the read below ends.
    first.replace(first.find("Connection: close\r\n"), 19, "");
    std::string second =
        build_request(harness.port(), R"({"jsonrpc":"2.0","method":"ping","id":2})", {});
    ClientSocket client(harness.port());
    // Both go out together, so the second may already be in the server's buffer while the first is
    // being handled.
    ASSERT_TRUE(client.send_all(first + second));
    std::string both = client.read_to_end();
    auto one = both.find(R"({"jsonrpc":"2.0","result":{},"id":1})");
    auto two = both.find(R"({"jsonrpc":"2.0","result":{},"id":2})");
    EXPECT_NE(one, std::string::npos) << both;
    EXPECT_NE(two, std::string::npos) << both;
    // A missing second answer would have the largest position and pass this comparison, which is
    // why its presence is checked separately.
    EXPECT_LT(one, two);

    // An HTTP/1.0 client that asks to keep the connection is told it is kept, and is
    // answered again on it.
    ClientSocket old_client(harness.port());
    std::string old_request = fmt::format(
        "POST /mcp HTTP/1.0\r\nContent-Type: application/json\r\nConnection: keep-alive\r\n"
        "Content-Length: {}\r\n\r\n{}",
        std::strlen(kPing), kPing);
    ASSERT_TRUE(old_client.send_all(old_request));
    std::string kept;
    char piece[4096];
    // The connection is meant to stay open, so reading to the end would hang; the end of the JSON
    // answer marks where to stop.
    while (kept.find(R"("id":1})") == std::string::npos) {
        ssize_t count = ::recv(old_client.fd(), piece, sizeof piece, 0);
        ASSERT_GT(count, 0) << kept;
        kept.append(piece, static_cast<std::size_t>(count));
    }
    EXPECT_NE(kept.find("\r\nConnection: keep-alive\r\n"), std::string::npos) << kept;
    // Only a header value changes, so Content-Length still fits the body. The second request asks
    // for a close, which lets the next read end.
    ASSERT_TRUE(
        old_client.send_all(old_request.replace(old_request.find("keep-alive"), 10, "close")));
    EXPECT_EQ(parse_reply(old_client.read_to_end()).status, 200);

    // A client that waits for "100 Continue" before its body gets it, then the answer.
    ClientSocket waiting(harness.port());
    ASSERT_TRUE(waiting.send_all(
        fmt::format("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
                    "Expect: 100-continue\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                    harness.port(), std::strlen(kPing))));
    char buffer[256];
    ssize_t count = ::recv(waiting.fd(), buffer, sizeof buffer, 0);
    ASSERT_GT(count, 0);
    // The body has not been sent, so the final answer cannot follow yet and the 25 bytes of the
    // interim one must stand alone.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)),
              "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(waiting.send_all(kPing));
    EXPECT_EQ(parse_reply(waiting.read_to_end()).status, 200);
}

TEST(ConnectionAbuse, AnEarlyRefusalOfAContinuedRequestEndsTheConnection) {
    ServerHarness harness;
    // Refused before the body was asked for: the peer may send the body or its next
    // request, and neither can be told from the other, so nothing more is read as a request.
    // A body beyond the limit without the token is refused as soon as its head shows it,
    // without a "100 Continue" that would ask for what is never read.
    struct Row {
        const char* what;
        std::string extra_header;
        std::string content_type;
        std::size_t length;
        int status;
    };
    // The 70,000 bytes are only announced. They exceed the 65,536 allowed without the token but
    // not the 2 MiB allowed with it.
    const std::vector<Row> rows = {
        {"foreign origin", "Origin: http://evil.example\r\n", "application/json",
         std::strlen(kPing), 403},
        {"not JSON", "", "text/plain", std::strlen(kPing), 415},
        {"a body beyond the limit without the token", "", "application/json", 70'000, 413},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ClientSocket client(harness.port());
        ASSERT_TRUE(client.send_all(
            fmt::format("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: {}\r\n{}"
                        "Expect: 100-continue\r\nContent-Length: {}\r\n\r\n",
                        harness.port(), row.content_type, row.extra_header, row.length)));
        // Read before anything more is sent, so the refusal must rest on the head alone. An
        // interim "100 Continue" would be caught here and fail the status check.
        std::string refusal = client.read_until("\r\n\r\n");
        ASSERT_NE(refusal.find("\r\n\r\n"), std::string::npos) << refusal;
        EXPECT_EQ(parse_reply(refusal).status, row.status) << refusal;
        EXPECT_NE(refusal.find("Connection: close"), std::string::npos) << refusal;
        // What the peer sends next, a request here, is not answered as a body gone wrong.
        client.send_all(build_request(harness.port(), kPing, {}));
        // Holds the rest of the refusal and whatever came after it; a 400 would show that the
        // later bytes had been read as a request.
        std::string rest = client.read_to_end();
        EXPECT_EQ(rest.find("HTTP/1.1 400"), std::string::npos) << rest;
    }
    // Without a body to wait for, the connection is kept as before.
    ClientSocket kept(harness.port());
    ASSERT_TRUE(kept.send_all(
        fmt::format("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: text/plain\r\n"
                    "Expect: 100-continue\r\nContent-Length: 0\r\n\r\n",
                    harness.port())));
    // This request asks for a close, so the read that follows ends after both answers.
    ASSERT_TRUE(kept.send_all(build_request(harness.port(), kPing, {})));
    std::string both = kept.read_to_end();
    EXPECT_EQ(both.rfind("HTTP/1.1 415 ", 0), 0u) << both;
    EXPECT_NE(both.find(R"({"jsonrpc":"2.0","result":{},"id":1})"), std::string::npos) << both;
}

}  // namespace
}  // namespace dovrenik::mcp::testing
