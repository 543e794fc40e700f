// The link on a fake serial port and a fake command socket: opening and
// closing, the bounds of every wait, the reply reader's stops, the socket
// write loop and the data channel.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link_fixture.h"

namespace link_test {
namespace {

using platform::SerialTimeouts;

// The three fixtures add nothing to LinkTest and only group the tests by link kind.
class SerialLinkTest : public LinkTest {};
class SocketLinkTest : public LinkTest {};
class DataChannelTest : public LinkTest {};

// ---------------------------------------------------------------- serial port

TEST_F(SerialLinkTest, OpenSetsTheLineAndTimeOutsAndCloseRestoresThePortsOwn) {
    // Five distinct values let the check below show exactly which fields the open changed and
    // which the close restored.
    const SerialTimeouts own{7, 3, 11, 5, 13};
    line().initial_timeouts = own;
    // Input that was already waiting on the port must be gone after the open, and the open purges
    // output once.
    line().feed("stale");

    ASSERT_TRUE(open_serial(100, 19200));
    EXPECT_TRUE(line().held);
    EXPECT_EQ(line().bps, 19200u);
    // Only the two total constants change; the interval and multipliers stay.
    EXPECT_EQ(line().timeouts, (SerialTimeouts{7, 3, 100, 5, 100}));
    EXPECT_TRUE(line().to_program.empty());
    EXPECT_EQ(line().purges_out, 1);

    EXPECT_TRUE(close_link());
    EXPECT_FALSE(line().held);
    EXPECT_EQ(line().timeouts, own);
}

TEST_F(SerialLinkTest, APortThatCannotBeHadIsRefusedAndNotHeldAfterwards) {
    struct Case {
        const char* what;
        void (*prepare)(platform::testing::FakeSerialLine&);
    };
    const Case cases[] = {
        {"held by another program", [](auto& l) { l.held_elsewhere = true; }},
        {"held by this program", [](auto& l) { l.held = true; }},
        {"refusing the settings", [](auto& l) { l.refuse_settings = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each port name gets its own fake line, so no case sees another's state.
        platform::testing::FakeSerialLine& l = serial.line(c.what);
        c.prepare(l);
        // A failed open must neither take the port nor release a port that was already held.
        const bool was_held = l.held;
        EXPECT_FALSE(open_link(c.what, 100, 9600, nullptr, 0));
        EXPECT_EQ(l.held, was_held);
        // The failed open leaves nothing to purge or close.
        EXPECT_FALSE(purge_input());
        EXPECT_TRUE(close_link());
    }
}

TEST_F(SerialLinkTest, ThePortTheLinkStillHoldsIsRefusedAndLetGo) {
    ASSERT_TRUE(open_serial());
    // A second open while the link holds the port fails without reopening it (opens stays 1), and
    // it also releases the port and drops the link, so purging then fails.
    EXPECT_FALSE(open_serial());
    EXPECT_EQ(line().opens, 1);
    EXPECT_FALSE(line().held);
    EXPECT_FALSE(purge_input());
    EXPECT_TRUE(close_link());
    // Free again for the next open.
    EXPECT_TRUE(open_serial());
}

// Closing succeeds whether or not anything is open, and the second close does not reopen the port.
TEST_F(SerialLinkTest, CloseBeforeAnyOpenAndTwiceInARowGivesTrue) {
    EXPECT_TRUE(close_link());
    ASSERT_TRUE(open_serial());
    EXPECT_TRUE(close_link());
    EXPECT_TRUE(close_link());
    EXPECT_EQ(line().opens, 1);
}

TEST_F(SerialLinkTest, ReadWaitEndsWithinOnePortTimeOutAfterItsOwn) {
    // Port time-out 100 ms: each try waits 100 ms; the wait ends at the first
    // try that finds more than T ms gone.
    struct Case {
        std::int32_t timeout;
        std::uint32_t elapsed;
    };
    // Tries end at 100 ms steps, and a try ends the wait only when more than T ms have passed. For
    // T = 250 the tries end at 100, 200 and 300, so the wait stops at 300; for T = 300, exactly
    // 300 is not more, so it stops at 400. T = 0 and negative T still cost one try.
    const Case cases[] = {{0, 100}, {-5, 100}, {99, 100}, {250, 300}, {300, 400}, {5000, 5100}};
    ASSERT_TRUE(open_serial(100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        const std::uint32_t start = now();
        std::uint8_t byte = 0;
        EXPECT_FALSE(read_byte_timeout(byte, c.timeout));
        EXPECT_EQ(now() - start, c.elapsed);
    }
}

// With a short port time-out as with one that is waited in serviced slices.
TEST_F(SerialLinkTest, ReadReturnsAsSoonAsAByteArrives) {
    // The 5000 ms port time-out is waited in slices, yet a byte arriving at 1042 ms still ends the
    // read at exactly 1042 ms.
    for (const std::uint32_t port_timeout : {100u, 5000u}) {
        SCOPED_TRACE(port_timeout);
        ASSERT_TRUE(open_serial(port_timeout));
        at(now() + 1042, [this] { line().feed("P"); });
        const std::uint32_t start = now();
        std::uint8_t byte = 0;
        ASSERT_TRUE(read_byte_timeout(byte, 5000));
        EXPECT_EQ(byte, 'P');
        EXPECT_EQ(now() - start, 1042u);
        close_link();
    }
}

TEST_F(SerialLinkTest, StalledWriteGivesTheBytesWrittenWithinTheTimeLeft) {
    // Two bytes take 100 ms each on a slow line, then the line stalls: the
    // third byte gets only the 50 ms left of 250, one port time-out.
    ASSERT_TRUE(open_serial(100));
    line().on_byte = [this](platform::testing::FakeSerialLine& l, std::uint8_t) {
        clock.advance(100);
        if (l.written.size() == 2) l.stall_writes = true;
    };
    const std::uint32_t start = now();
    // Two bytes cost 200 ms, and the stalled third byte costs one 100 ms port time-out, so the
    // call returns after 300 ms with a count of 2.
    EXPECT_EQ(write_buffer_timeout("abcd", 4, 250), 2u);
    EXPECT_EQ(now() - start, 300u);
    EXPECT_EQ(line().written, "ab");

    line().on_byte = nullptr;
    line().stall_writes = false;
    EXPECT_TRUE(send_text("#:GVN#", 5000));
    EXPECT_EQ(line().written, "ab#:GVN#");
    // A zero length writes nothing and returns 0, and empty text counts as sent.
    EXPECT_EQ(write_buffer_timeout("x", 0, 5000), 0u);
    EXPECT_TRUE(send_text("", 0));
    EXPECT_EQ(line().written, "ab#:GVN#");
}

TEST_F(SerialLinkTest, StalledByteWriteTriesUntilItsTimeOutHasPassed) {
    ASSERT_TRUE(open_serial(100));
    line().stall_writes = true;
    const std::uint32_t start = now();
    // With a 100 ms port time-out, tries end at 100 and 200; 200 is the first past 150, so the
    // call fails there. A zero time-out still costs one try, bringing the total to 300.
    EXPECT_FALSE(write_byte_timeout('x', 150));
    EXPECT_EQ(now() - start, 200u);
    EXPECT_FALSE(send_text("#", 0));
    EXPECT_EQ(now() - start, 300u);
}

// ------------------------------------------------------------ read_reply stops

enum class Kind { Serial, Socket };

// Runs the same reply cases over both link kinds; from_controller delivers bytes the way each kind
// receives them.
class ReadReplyTest : public LinkTest, public ::testing::WithParamInterface<Kind> {
  protected:
    void open() {
        if (GetParam() == Kind::Serial) {
            ASSERT_TRUE(open_serial(100));
        } else {
            ASSERT_TRUE(open_socket());
        }
    }
    void from_controller(const std::string& bytes) {
        if (GetParam() == Kind::Serial) {
            line().feed(bytes);
        } else {
            controller->send(bytes);
        }
    }
    // What is still waiting to be read after the reply.
    std::string left_over() {
        std::string rest;
        char buffer[64];
        while (read_reply(buffer, '\0', 1, 0) == 1) rest += buffer[0];
        return rest;
    }
};

TEST_P(ReadReplyTest, StopsAtTheTerminatorAtMaxAndAtTheTimeOut) {
    struct Case {
        const char* what;
        std::string sent;
        std::uint32_t max;
        std::uint32_t count;
        std::string text;
        std::string rest;
    };
    const Case cases[] = {
        {"max 0 reads nothing", "OK#", 0, 0, "", "OK#"},
        {"terminator first", "#GVN", 256, 1, "#", "GVN"},
        {"reply and terminator", "2.14.14#next", 256, 8, "2.14.14#", "next"},
        {"max bytes without terminator", "ABCDEF", 4, 4, "ABCD", "EF"},
        {"time-out after three bytes", "abc", 256, 3, "abc", ""},
        {"time-out before any byte", "", 256, 0, "", ""},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        from_controller(c.sent);
        char buffer[300];
        // Filling the buffer with 'Z' shows that read_reply ends its text with a NUL even when it
        // reads nothing; otherwise the string built from the buffer would run on into the fill.
        std::memset(buffer, 'Z', sizeof buffer);
        const std::uint32_t start = now();
        EXPECT_EQ(read_reply(buffer, '#', c.max, 1000), c.count);
        EXPECT_EQ(std::string(buffer), c.text);
        // A case timed out when it stopped short of max without reaching the terminator. It must
        // then run past 1000 ms, and it may run up to one 100 ms port time-out beyond that.
        const bool timed_out = c.count < c.max && c.text.find('#') == std::string::npos;
        if (timed_out) {
            EXPECT_GT(now() - start, 1000u);
            EXPECT_LE(now() - start, 1100u);
        } else {
            EXPECT_LT(now() - start, 100u);
        }
        EXPECT_EQ(left_over(), c.rest);
    }
}

TEST_P(ReadReplyTest, TheTimeOutCoversTheWholeReplyNotEachByte) {
    open();
    // One byte every 400 ms and never a terminator.
    for (std::uint32_t t = 400; t <= 4000; t += 400) {
        at(now() + t, [this] { from_controller("x"); });
    }
    char buffer[257];
    const std::uint32_t start = now();
    // Only the bytes at 400 and 800 ms arrive within the 1000 ms for the whole reply; a time-out
    // per byte would have read all ten.
    EXPECT_EQ(read_reply(buffer, '#', 256, 1000), 2u);
    EXPECT_STREQ(buffer, "xx");
    EXPECT_LE(now() - start, 1100u);
}

INSTANTIATE_TEST_SUITE_P(BothLinkKinds, ReadReplyTest,
                         ::testing::Values(Kind::Serial, Kind::Socket), [](const auto& info) {
                             return info.param == Kind::Serial ? std::string("Serial")
                                                               : std::string("Socket");
                         });

// -------------------------------------------------------------- command socket

TEST_F(SocketLinkTest, OpenConnectsToTheGivenAddressAndPort) {
    ASSERT_TRUE(open_socket());
    EXPECT_TRUE(command_socket().Active());
    EXPECT_EQ(command_socket().Address, controller_address);
    EXPECT_EQ(command_socket().Port, controller_tcp_port);
    // On the fake clock the connect must finish within 20 ms.
    EXPECT_LE(now(), 20u);
}

TEST_F(SocketLinkTest, AControllerThatDoesNotAcceptFailsAfterFiftyPasses) {
    const std::uint32_t start = now();
    // Nothing accepts at this address, so every connect pass fails; the socket is opened only
    // once.
    EXPECT_FALSE(open_link("10.0.0.9", 100, 0, sockets.command_socket(), controller_tcp_port));
    // 50 passes of one pump (1 ms on the fake clock) and a 10 ms sleep.
    EXPECT_EQ(now() - start, 550u);
    EXPECT_EQ(command_socket().opens, 1);
}

TEST_F(SocketLinkTest, ASocketLinkWithoutASocketIsRefused) {
    // With no socket, the open is refused, reads and writes fail at once, and close still
    // succeeds.
    EXPECT_FALSE(open_link(controller_address, 100, 0, nullptr, controller_tcp_port));
    std::uint8_t byte = 0;
    EXPECT_FALSE(read_byte_timeout(byte, 0));
    EXPECT_EQ(write_buffer_timeout("abc", 3, 50), 0u);
    EXPECT_TRUE(close_link());
}

TEST_F(SocketLinkTest, WriteLoopSendsInPiecesUntilAllIsTaken) {
    ASSERT_TRUE(open_socket());
    std::string received;
    controller->on_receive = [&](const std::string& bytes) { received += bytes; };
    // The socket takes at most 3 bytes per send, so the 12 bytes go out in four pieces, and the
    // call still returns all 12.
    command_socket().send_limit = 3;
    EXPECT_EQ(write_buffer_timeout("#:system0ls#", 12, 2000), 12u);
    EXPECT_EQ(received, "#:system0ls#");
    EXPECT_TRUE(send_text("", 0));
    EXPECT_EQ(received, "#:system0ls#");
}

TEST_F(SocketLinkTest, WriteLoopGivesTheBytesTakenWhenTheTimeOutPasses) {
    ASSERT_TRUE(open_socket());
    command_socket().send_limit = 4;
    // After the first 4 bytes arrive, the socket takes nothing more. The loop keeps passing until
    // the 100 ms are gone; the bounds allow the last pass to overrun by about one pass.
    controller->on_receive = [this](const std::string&) { command_socket().send_limit = 0; };
    const std::uint32_t start = now();
    const std::uint64_t pumps = clock.pumps();
    EXPECT_EQ(write_buffer_timeout("0123456789", 10, 100), 4u);
    // Each pass that sends nothing sleeps 10 ms and pumps once (1 ms).
    EXPECT_GT(now() - start, 100u);
    EXPECT_LE(now() - start, 112u);
    EXPECT_LE(clock.pumps() - pumps, 12u);
    EXPECT_FALSE(send_text("more", 0));
}

TEST_F(SocketLinkTest, PurgeDiscardsALateAnswerButReportsNoPortPurge) {
    ASSERT_TRUE(open_socket());
    controller->send("late#");
    std::uint8_t byte = 0;
    // Reading one byte shows the late answer was queued; the purge must drop the rest of it even
    // though it reports false for both directions, since no port was purged.
    ASSERT_TRUE(read_byte_timeout(byte, 0));
    EXPECT_FALSE(purge_input());
    EXPECT_FALSE(purge_output());
    EXPECT_TRUE(command_receive_queue.empty());
    controller->send("new#");
    char buffer[257];
    EXPECT_EQ(read_reply(buffer, '#', 256, 1000), 4u);
    EXPECT_STREQ(buffer, "new#");
}

TEST_F(SocketLinkTest, ADroppedConnectionShowsAsATimeOutNotAnException) {
    ASSERT_TRUE(open_socket());
    controller->close();
    char buffer[257];
    const std::uint32_t start = now();
    // A dropped connection reads as a full time-out returning 0, and a send fails, rather than
    // either one throwing.
    EXPECT_EQ(read_reply(buffer, '#', 256, 500), 0u);
    EXPECT_GT(now() - start, 500u);
    EXPECT_FALSE(send_text("#:GVN#", 50));
    EXPECT_TRUE(close_link());
}

TEST_F(SocketLinkTest, CloseWaitsUntilTheSocketIsClosed) {
    ASSERT_TRUE(open_socket());
    bool peer_saw_close = false;
    controller->on_closed = [&] { peer_saw_close = true; };
    // The close returns only once the socket is inactive and the peer end has seen the close.
    EXPECT_TRUE(close_link());
    EXPECT_FALSE(command_socket().Active());
    EXPECT_TRUE(peer_saw_close);
}

// ------------------------------------------------------------- event handlers

// A socket whose receive side is scripted directly.
class ScriptedReceiveSocket final : public platform::ClientSocket {
  public:
    bool Active() const override { return true; }
    void Open() override {}
    void Close() override {}
    int SendBuf(const void*, int) override { return 0; }
    int ReceiveLength() override { return length; }
    int ReceiveBuf(void* buffer, int count) override {
        if (result > 0) std::memcpy(buffer, bytes.data(), static_cast<std::size_t>(result));
        EXPECT_EQ(count, length);
        return result;
    }
    int length = 0;
    int result = 0;
    std::string bytes;
};

TEST(SocketHandlersTest, ReadAppendsWhatTheSocketGaveInOrder) {
    struct Case {
        int length;
        int result;
        std::string appended;
    };
    // A partial receive appends only the bytes returned, a negative result appends nothing, and a
    // zero length appends nothing.
    const Case cases[] = {{5, 5, "ab#cd"}, {5, 3, "ab#"}, {5, -1, ""}, {0, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ScriptedReceiveSocket socket;
        socket.length = c.length;
        socket.result = c.result;
        socket.bytes = "ab#cd";
        // The queue starts with 'X' to show that received bytes are appended behind what is
        // already queued rather than replacing it.
        std::deque<std::uint8_t> queue{'X'};
        append_received_bytes(socket, queue);
        EXPECT_EQ(std::string(queue.begin(), queue.end()), "X" + c.appended);
    }
}

TEST_F(SocketLinkTest, ASocketErrorIsClearedAndShowsAsATimeOut) {
    ASSERT_TRUE(open_socket());
    int seen_code = -1;
    command_socket().OnError = [&](platform::ClientSocket&, platform::SocketErrorKind,
                                   int& error_code) {
        // The handler zeroes the code, so the error surfaces only as a read that times out, not as
        // an exception.
        clear_socket_error(error_code);
        seen_code = error_code;
    };
    command_socket().inject_error(platform::SocketErrorKind::Receive, 10054);
    std::uint8_t byte = 0;
    EXPECT_NO_THROW(EXPECT_FALSE(read_byte_timeout(byte, 10)));
    EXPECT_EQ(seen_code, 0);
}

// ---------------------------------------------------------------- data channel

TEST_F(DataChannelTest, ConnectsToTheDataPortAtTheCommandSocketsAddress) {
    std::shared_ptr<platform::testing::FakePeerEnd> data_peer;
    // The peer end is set only once something connects at the data port.
    accept_at(controller_address, data_channel_port, data_peer);
    ASSERT_TRUE(open_socket());
    ASSERT_TRUE(open_data_channel());
    EXPECT_EQ(data_socket().Address, controller_address);
    // The data channel uses the command socket's address and the fixed port 3494.
    EXPECT_EQ(data_socket().Port, 3494);
    ASSERT_NE(data_peer, nullptr);
}

TEST_F(DataChannelTest, ASerialLinkKeepsTheAddressOfTheEarlierLanConnection) {
    std::shared_ptr<platform::testing::FakePeerEnd> data_peer;
    accept_at(controller_address, data_channel_port, data_peer);
    ASSERT_TRUE(open_socket());
    close_link();
    ASSERT_TRUE(open_serial());
    // The address remembered from the closed LAN link is used even while the link runs over
    // serial.
    EXPECT_TRUE(open_data_channel());
    EXPECT_EQ(data_socket().Address, controller_address);
}

TEST_F(DataChannelTest, WithoutAnyLanConnectionTheOpenFailsAfterAboutHalfASecond) {
    ASSERT_TRUE(open_serial());
    const std::uint32_t start = now();
    EXPECT_NO_THROW(EXPECT_FALSE(open_data_channel()));
    // With no address ever known, the open fails after 550 ms, the same time as the unaccepted
    // command connect above, and leaves the address empty and the socket inactive.
    EXPECT_EQ(now() - start, 550u);
    EXPECT_EQ(data_socket().Address, "");
    EXPECT_FALSE(data_socket().Active());
}

TEST_F(DataChannelTest, SendStopsAtOnceWhenTheSocketTakesNothing) {
    std::shared_ptr<platform::testing::FakePeerEnd> data_peer;
    accept_at(controller_address, data_channel_port, data_peer);
    ASSERT_TRUE(open_socket());
    ASSERT_TRUE(open_data_channel());
    std::string received;
    data_peer->on_receive = [&](const std::string& bytes) {
        received += bytes;
        if (received.size() >= 6) data_socket().send_limit = 0;
    };
    data_socket().send_limit = 3;
    // Pieces of 3 still carry all 6 bytes; once the peer has them, the socket takes nothing more.
    EXPECT_EQ(send_data_channel("abcdef", 6), 6u);
    const std::uint32_t start = now();
    // Unlike the command write loop, a data send that takes nothing returns 0 after one pump, with
    // no sleep or retry; a zero length also returns 0.
    EXPECT_EQ(send_data_channel("ghijkl", 6), 0u);
    // One pump, no sleeping and no retrying.
    EXPECT_EQ(now() - start, 1u);
    EXPECT_EQ(send_data_channel("x", 0), 0u);
    EXPECT_EQ(received, "abcdef");
}

TEST_F(DataChannelTest, ReadTakesWhatIsQueuedWithoutWaiting) {
    struct Case {
        std::string queued;
        int asked;
        int taken;
    };
    const Case cases[] = {{"", 10, 0}, {"abc", 10, 3}, {"abcdef", 4, 4}, {"abc", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued + "/" + std::to_string(c.asked));
        data_receive_queue.assign(c.queued.begin(), c.queued.end());
        char buffer[16] = {};
        const std::uint32_t start = now();
        // The read copies at most the asked count from the queue and removes exactly that many
        // bytes, costing one pump and never waiting.
        EXPECT_EQ(read_data_channel(buffer, c.asked), c.taken);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.taken)),
                  c.queued.substr(0, c.taken));
        EXPECT_EQ(data_receive_queue.size(), c.queued.size() - static_cast<std::size_t>(c.taken));
        EXPECT_EQ(now() - start, 1u);
    }
}

TEST_F(DataChannelTest, ReadUntilJoinsAReplyArrivingInPieces) {
    std::shared_ptr<platform::testing::FakePeerEnd> data_peer;
    accept_at(controller_address, data_channel_port, data_peer);
    ASSERT_TRUE(open_socket());
    ASSERT_TRUE(open_data_channel());
    at(now() + 5, [&] { data_peer->send("Down"); });
    at(now() + 30, [&] { data_peer->send("loa"); });
    at(now() + 60, [&] { data_peer->send("ded#tail"); });
    char buffer[64];
    // The pieces arrive at 5, 30 and 60 ms. The count of 11 includes the terminator, and the bytes
    // after it stay queued.
    EXPECT_EQ(read_data_channel_until(buffer, sizeof buffer, '#', 1000), 11);
    EXPECT_STREQ(buffer, "Downloaded#");
    EXPECT_EQ(std::string(data_receive_queue.begin(), data_receive_queue.end()), "tail");
}

TEST_F(DataChannelTest, ReadUntilStopsAtMaxMinusOneAndAtTheTimeOut) {
    struct Case {
        const char* what;
        std::string queued;
        int max;
        int count;
        bool times_out;
    };
    // max counts the room for the closing NUL, so max 4 takes 3 bytes and max 1 takes none.
    // Without a terminator the read waits out the 200 ms and stops one pump later, at 201.
    const Case cases[] = {
        {"terminator", "Start#x", 64, 6, false},
        {"room for max - 1 bytes", "Start#", 4, 3, false},
        {"only the NUL fits", "Start#", 1, 0, false},
        {"no terminator", "Sta", 64, 3, true},
        {"nothing", "", 64, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_receive_queue.assign(c.queued.begin(), c.queued.end());
        char buffer[64];
        std::memset(buffer, 'Z', sizeof buffer);
        const std::uint32_t start = now();
        EXPECT_EQ(read_data_channel_until(buffer, c.max, '#', 200), c.count);
        EXPECT_EQ(std::string(buffer), c.queued.substr(0, static_cast<std::size_t>(c.count)));
        if (c.times_out) {
            EXPECT_EQ(now() - start, 201u);
        } else {
            EXPECT_EQ(now() - start, 1u);
        }
    }
}

TEST_F(DataChannelTest, CloseEmptiesTheQueueAlsoWhenTheSocketIsAlreadyClosed) {
    std::shared_ptr<platform::testing::FakePeerEnd> data_peer;
    accept_at(controller_address, data_channel_port, data_peer);
    ASSERT_TRUE(open_socket());
    ASSERT_TRUE(open_data_channel());
    data_peer->send("unread");
    platform::process_messages();
    ASSERT_FALSE(data_receive_queue.empty());
    // The first close drops unread bytes along with the connection; the second close, on a socket
    // already closed, still empties a queue filled by hand.
    close_data_channel();
    EXPECT_FALSE(data_socket().Active());
    EXPECT_TRUE(data_receive_queue.empty());

    data_receive_queue.assign({'x'});
    close_data_channel();
    EXPECT_TRUE(data_receive_queue.empty());
}

TEST_F(DataChannelTest, TheDataChannelFollowsReCreatedSockets) {
    std::shared_ptr<platform::testing::FakePeerEnd> data_peer;
    accept_at(controller_address, data_channel_port, data_peer);
    ASSERT_TRUE(open_socket());
    close_link();
    // After the sockets are recreated, the next open must pick up the new command socket, and the
    // data channel opens and is active with it.
    sockets.recreate();
    // The new command socket is handed to the next open before anything else.
    ASSERT_TRUE(open_socket());
    ASSERT_TRUE(open_data_channel());
    EXPECT_EQ(network.sockets().size(), 2u);
    EXPECT_TRUE(data_socket().Active());
}

}  // namespace
}  // namespace link_test
