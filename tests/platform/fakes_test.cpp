// The behaviour of the test doubles that other tests rely on.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/testing/fake_client_socket.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_serial_port.h"
#include "platform/testing/scripted_dialogs.h"

namespace {

using namespace platform;
using namespace platform::testing;

TEST(FakeClockTest, TimeMovesOnlyOnSleepsPumpsAndAdvances) {
    // The fake tick count starts 16 ms short of the 32-bit wrap, so the 32 ms sleep below crosses
    // it: 0xFFFFFFF0 + 0x20 leaves 0x10 once the top bit is dropped.
    FakeClock clock(0xFFFFFFF0u);
    EXPECT_EQ(tick_count(), 0xFFFFFFF0u);
    // Reading the fake clock never moves it, so a second read gives the same value.
    EXPECT_EQ(tick_count(), 0xFFFFFFF0u);
    sleep_ms(0x20);
    EXPECT_EQ(tick_count(), 0x10u);  // wrapped
    const auto before = current_file_time();
    // A pump advances the fake clock by exactly 1 ms, and both the tick count and the file time
    // below show it.
    process_messages();
    EXPECT_EQ(tick_count(), 0x11u);
    EXPECT_EQ(current_file_time() - before, 10000u);  // 1 ms in 100 ns units
    clock.advance(120000);
    // The running total ignores the wrap and sums every advance: 32 from the sleep, 1 from the
    // pump and 120000 here.
    EXPECT_EQ(clock.total_advanced_ms(), 0x20u + 1u + 120000u);
}

TEST(FakeClockTest, HooksRunOnPumpsAndTimeAndCanBeRemoved) {
    FakeClock clock;
    int pumps = 0, ticks = 0;
    // Only the pump hook's handle is kept, because only that hook is removed below.
    const int pump_hook = clock.add_pump_hook([&] { ++pumps; });
    clock.add_time_hook([&] { ++ticks; });
    process_messages();
    sleep_ms(5);
    EXPECT_EQ(pumps, 1);
    // The time hook runs once per virtual millisecond, 1 from the pump plus 5 from the sleep,
    // while the sleep never counts as a pump.
    EXPECT_EQ(ticks, 6);
    clock.remove_hook(pump_hook);
    process_messages();
    EXPECT_EQ(pumps, 1);
}

TEST(FakeClockTest, InstallsAndRestoresThePlatformClock) {
    // FakeClock installs itself as the platform clock for its lifetime and puts the previous one
    // back when destroyed, so the inner scope must end before the last check.
    Clock* real = &platform::clock();
    {
        FakeClock clock;
        EXPECT_EQ(&platform::clock(), &clock);
    }
    EXPECT_EQ(&platform::clock(), real);
}

// A wait that never ends, with time passing or with the clock only read,
// fails the test and is thrown out of instead of hanging it. The waits here
// end on their own a hundred times past the limit, so that a limit that
// never fires fails this test instead of hanging it.
TEST(FakeClockTest, AWaitThatNeverEndsFailsByTheClocksOwnLimit) {
    FakeClock clock;
    // The two limits are virtual milliseconds of passing time and clock reads made while time
    // stands still.
    clock.limit_ms = 60000;
    clock.limit_still_reads = 1000;
    const auto sleep_past_the_limit = [] {
        // 600000 sleeps of 10 ms make 6000000 ms, a hundred times the 60000 ms limit.
        for (int i = 0; i < 100 * 60000 / 10; ++i) sleep_ms(10);
    };
    const auto read_past_the_limit = [] {
        for (int i = 0; i < 100 * 1000; ++i) tick_count();
    };
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(sleep_past_the_limit(), VirtualTimeLimit),
                            "virtual time ran out");
    // The throw comes from the sleep that crosses the limit, so the clock stops within one 10 ms
    // step past 60000.
    EXPECT_GE(tick_count(), 60000u);
    EXPECT_LE(tick_count(), 60010u);
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(read_past_the_limit(), VirtualTimeLimit),
                            "read without time moving");
    // Once past, the limit grants as much again, for the test's own clean-up.
    sleep_ms(59000);
    // From about 60010, the 59000 ms sleep reaches about 119000, which is under the renewed limit
    // near 120000, so a further 2000 ms crosses it.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(sleep_ms(2000), VirtualTimeLimit), "virtual time ran out");
}

TEST(ScriptedDialogsTest, AnswersFromTheScriptAndRecords) {
    ScriptedDialogs dialogs;
    // Answers are queued before the calls that use them: the Yes goes to the message box and the
    // path to the open-file dialog.
    dialogs.answer(MessageAnswer::Yes);
    dialogs.choose_file(std::string("/tmp/x.txt"));
    EXPECT_EQ(message_box("Proceed?", "Warning", MessageButtons::YesNo), MessageAnswer::Yes);
    EXPECT_EQ(open_file_dialog({"Open", "", ""}), std::optional<std::string>("/tmp/x.txt"));
    // Only the message box is recorded in boxes(), and the file dialog is not.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].caption, "Warning");
    // Zero unanswered entries means the script was used up exactly.
    EXPECT_EQ(dialogs.unanswered(), 0u);
}

TEST(ScriptedDialogsTest, AnUnexpectedBoxFailsTheTestInsteadOfHanging) {
    // The dialogs object lives inside the checked block, so the failure it raises for a box with
    // no scripted answer is caught there, and the box gets Cancel instead of waiting for input.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dialogs;
            EXPECT_EQ(message_box("Surprise", "Error", MessageButtons::Ok), MessageAnswer::Cancel);
        },
        "unexpected message box");
}

TEST(FakeSerialTest, ReadWaitsThePortTimeOutInVirtualTime) {
    FakeClock clock;
    FakeSerialSystem serial;
    FakeSerialLine& line = serial.line("ttyS0");
    // The line's handler sees every byte the port writes and feeds "P" back when one particular
    // byte arrives, acting as the far end.
    line.on_byte = [](FakeSerialLine& l, std::uint8_t b) {
        if (b == 0x06) l.feed("P");
    };
    auto port = make_serial_port();
    ASSERT_TRUE(port->open("ttyS0"));
    // The second port is a temporary, and its open is refused while the first holds the line.
    EXPECT_FALSE(make_serial_port()->open("ttyS0")) << "a held port is never shared";
    ASSERT_TRUE(port->set_line(9600));
    SerialTimeouts t;
    t.read_total_constant = 100;
    ASSERT_TRUE(port->set_timeouts(t));
    std::uint8_t b = 0;
    // With nothing fed, the read fails after the whole 100 ms read constant, which the fake clock
    // shows as exactly 100 ticks.
    EXPECT_FALSE(port->read_byte(b));
    EXPECT_EQ(tick_count(), 100u);
    ASSERT_TRUE(port->write_byte('#'));
    ASSERT_TRUE(port->write_byte(0x06));
    EXPECT_TRUE(port->read_byte(b));
    EXPECT_EQ(b, 'P');
    EXPECT_EQ(line.written, "#\x06");
    EXPECT_EQ(line.bps, 9600u);
    port->close();
    EXPECT_FALSE(line.held);
}

// A paced line carries each byte in its ten bits' time; a new speed set while
// bytes are on it lets them pass first.
TEST(FakeSerialTest, APacedLineCarriesEachByteInItsTimeAndANewSpeedWaitsForIt) {
    FakeClock clock;
    FakeSerialSystem serial;
    FakeSerialLine& line = serial.line("ttyS0");
    line.paced = true;
    auto port = make_serial_port();
    ASSERT_TRUE(port->open("ttyS0"));
    ASSERT_TRUE(port->set_line(1200));
    SerialTimeouts t;
    t.write_total_constant = 1000;
    ASSERT_TRUE(port->set_timeouts(t));
    for (char c : std::string("abc")) ASSERT_TRUE(port->write_byte(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(line.pending(), 3u);
    // One byte takes 8.3 ms at 1200 bps.
    clock.advance(9);
    EXPECT_EQ(line.pending(), 2u);
    EXPECT_EQ(line.written, "a");

    // The speed change waits for the two pending bytes, and the third finishes at about 3 × 8.3 =
    // 25 ms at the old speed, which gives the window of 25 to 27 ticks.
    ASSERT_TRUE(port->set_line(9600));
    EXPECT_EQ(line.pending(), 0u);
    EXPECT_EQ(line.written, "abc");
    EXPECT_EQ(line.lost, "");
    EXPECT_GE(tick_count(), 25u);
    EXPECT_LE(tick_count(), 27u);
}

TEST(FakeSocketTest, ConnectsAndDeliversOnlyWhilePumped) {
    FakeClock clock;
    FakeNetwork network;
    std::shared_ptr<FakePeerEnd> server;
    network.listen("127.0.0.1", 3490, [&](std::shared_ptr<FakePeerEnd> peer) {
        server = peer;
        // A raw pointer: the peer end owns this handler, so a shared_ptr here would be a cycle.
        FakePeerEnd* end = peer.get();
        peer->on_receive = [end](const std::string& bytes) { end->send("echo:" + bytes); };
        return true;
    });
    auto socket = make_client_socket();
    std::string received;
    socket->OnRead = [&](ClientSocket& s) {
        // The buffer is sized to what is waiting, then cut to the count ReceiveBuf returned.
        std::string buf(static_cast<std::size_t>(s.ReceiveLength()), '\0');
        buf.resize(
            static_cast<std::size_t>(s.ReceiveBuf(buf.data(), static_cast<int>(buf.size()))));
        received += buf;
    };
    socket->Address = "127.0.0.1";
    socket->Port = 3490;
    // Open only starts the connection, which completes on the next pump, so the socket is still
    // inactive here.
    socket->Open();
    EXPECT_FALSE(socket->Active());
    process_messages();
    ASSERT_TRUE(socket->Active());
    // SendBuf reports all bytes as taken at once, but the echo arrives only with the following
    // pump.
    EXPECT_EQ(socket->SendBuf("hi", 2), 2);
    EXPECT_EQ(received, "");
    process_messages();
    EXPECT_EQ(received, "echo:hi");
}

TEST(FakeSocketTest, RefusedConnectionRaisesAnErrorEventAndStaysInactive) {
    FakeClock clock;
    FakeNetwork network;
    auto socket = make_client_socket();
    int errors = 0;
    socket->OnError = [&](ClientSocket&, SocketErrorKind kind, int& code) {
        EXPECT_EQ(kind, SocketErrorKind::Connect);
        code = 0;
        ++errors;
    };
    socket->Address = "127.0.0.1";
    // Nothing listens on this port in the fake network, so the pump that follows refuses the
    // connection.
    socket->Port = 3494;
    socket->Open();
    process_messages();
    EXPECT_FALSE(socket->Active());
    EXPECT_EQ(errors, 1);
}

TEST(FakeSocketTest, SendLimitStallsWrites) {
    FakeClock clock;
    FakeNetwork network;
    network.listen("a", 1, [](std::shared_ptr<FakePeerEnd>) { return true; });
    auto socket = make_client_socket();
    // The downcast relies on make_client_socket handing out a FakeClientSocket while a FakeNetwork
    // is in use, which gives access to send_limit and sent.
    auto* fake = static_cast<FakeClientSocket*>(socket.get());
    socket->Address = "a";
    socket->Port = 1;
    socket->Open();
    process_messages();
    fake->send_limit = 3;
    // With a limit of 3, only the first three of six bytes are taken.
    EXPECT_EQ(socket->SendBuf("abcdef", 6), 3);
    fake->send_limit = 0;
    // A limit of 0 stalls writes completely, so sent keeps only the earlier "abc".
    EXPECT_EQ(socket->SendBuf("def", 3), 0);
    EXPECT_EQ(fake->sent, "abc");
}

}  // namespace
