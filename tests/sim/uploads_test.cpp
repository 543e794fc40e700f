// The three uploads from the controller's side, over the fakes.

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/block_frames.h"
#include "sim/controller.h"
#include "sim_clients.h"
#include "stand_in_fixture.h"

namespace {

using simtest::SerialClient;
using simtest::SocketClient;
using Kind = sim::TranscriptEntry::Kind;

// The fixture gives this address to the fake controller, and the socket clients connect to it.
const std::string address = "10.1.2.4";

std::string pattern(std::size_t n) {
    std::string s;
    // The i/251 term shifts the repeating i*7 sequence every 251 bytes, so no two 1024-byte blocks
    // match. For example, byte 251 is (1757 + 1) & 0xFF = 222.
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
    return s;
}

class Uploads : public simtest::StandInOnFakes {
  protected:
    Uploads() : StandInOnFakes(address) {}

    SerialClient line;

    // The stand-in with the serial line open at 9600 bps.
    void start(sim::ControllerOptions options = {}) {
        StandInOnFakes::start(std::move(options));
        // The serial line is opened only after the box is powered on.
        ASSERT_TRUE(line.open("ttyS0", 9600));
    }

    // The payload of the next request frame, if one comes in time.
    std::optional<std::string> next_request(std::uint32_t timeout_ms = 3000) {
        // 1028 bytes is room for a four-byte block number plus a 1024-byte block.
        sim::FrameDecoder d(1028);
        const std::uint32_t start = platform::tick_count();
        // The line is read in 100 ms slices and each byte goes to the decoder. A frame still
        // incomplete when time runs out is dropped.
        while (platform::tick_count() - start <= timeout_ms) {
            const auto b = line.read_byte(100);
            if (b && d.feed(*b) == sim::FrameDecoder::Result::Frame) return d.payload();
        }
        return std::nullopt;
    }

    // Answers requests as the program does until the controller ends or aborts.
    std::string answer_all(const std::string& destination, const std::string& file) {
        for (int guard = 0; guard < 10000; ++guard) {
            const auto request = next_request(10000);
            if (!request) return "silence";
            // A one-byte payload is the controller's last word: "E" when the upload ended, "A"
            // when it aborted.
            if (request->size() == 1) return *request;
            // A request carries its block number as little-endian u32 at offset 0. Block 0 asks
            // for the NUL-terminated destination, and block n for the file from byte (n-1)*1024.
            // For 2500 bytes, block 3 gets bytes 2048 to 2499, and block 4 gets only its number,
            // which marks the end of the file.
            const std::uint32_t n = *sim::read_u32_le(*request, 0);
            std::string payload = sim::u32_le(n);
            if (n == 0) {
                payload += destination + std::string(1, '\0');
            } else if ((n - 1) * 1024 < file.size()) {
                payload += file.substr((n - 1) * 1024, 1024);
            }
            line.write(sim::encode_frame(payload));
        }
        return "endless";
    }
};

TEST_F(Uploads, BlockUploadWritesTheFileAndEndsWithE) {
    start();
    // The three sizes cover a short last block, exactly one full block, and an empty file, where
    // block 1 already gets only its number.
    for (std::size_t size : {std::size_t{2500}, std::size_t{1024}, std::size_t{0}}) {
        const std::string file = pattern(size);
        line.write("#:DOWNLOAD#");
        EXPECT_EQ(answer_all("/belvekem/belvekem.new", file), "E") << size;
        // After "E" the controller also sends a lone "#".
        EXPECT_EQ(line.read_until('#', 2000), "#");
        EXPECT_EQ(box->files().read("/belvekem/belvekem.new").value_or("?"), file) << size;
    }
    const auto uploads = box->transcript().of_kind(Kind::Upload);
    ASSERT_EQ(uploads.size(), 3U);
    // The transcript entry records the path, the size and the MD5 of what was stored, here an
    // empty file.
    EXPECT_EQ(uploads[2],
              "DOWNLOAD /belvekem/belvekem.new 0 bytes md5 d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(Uploads, BlockUploadAsksAgainForBrokenOrLostFrames) {
    sim::ControllerOptions o;
    // Requests in the order sent: 0 block 0, 1 block 0 again, 2 block 1 (lost),
    // 3 block 1 again, 4 block 2 (broken CRC), 5 block 2 again, 6 block 3.
    o.faults.drop_frames = {2};
    o.faults.corrupt_frames = {4};
    start(o);
    const std::string file = pattern(2100);
    line.write("#:DOWNLOAD#");
    // Block 0, answered with a broken CRC first: asked again at once.
    ASSERT_EQ(next_request().value_or(""), sim::u32_le(0));
    std::string broken =
        sim::make_frame_record(sim::u32_le(0) + "/comet.dat" + std::string(1, '\0'));
    // One byte of the record is changed after the record was built, so its CRC no longer matches.
    broken[5] = 'X';
    // The damaged record is packed directly, since encode_frame would build a fresh, valid record.
    line.write(sim::pack_7bit_frame(broken));
    ASSERT_EQ(next_request().value_or(""), sim::u32_le(0));
    EXPECT_EQ(answer_all("/comet.dat", file), "E");
    EXPECT_EQ(box->files().read("/comet.dat").value_or("?"), file);
}

TEST_F(Uploads, BlockUploadAbortsWhenNoAnswerComesOrTheDestinationIsRefused) {
    start();
    line.write("#:DOWNLOAD#");
    // Nothing answers: asked 1 + 3 times, 4 s apart, then 'A'.
    int requests = 0;
    std::string last;
    // Requests are counted until the one-byte final status arrives, waiting up to 6 s for each.
    while (auto r = next_request(6000)) {
        last = *r;
        if (r->size() == 4) ++requests;
        if (r->size() == 1) break;
    }
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(last, "A");

    line.write("#:DOWNLOAD#");
    // Refused destinations are a path climbing out of the root, an existing folder, and a file in
    // a missing folder; each ends with "A".
    EXPECT_EQ(answer_all("/../outside.dat", "x"), "A");
    line.write("#:DOWNLOAD#");
    EXPECT_EQ(answer_all("/belvekem", "a folder"), "A");
    // A folder that is not there is not made: the file cannot be stored.
    line.write("#:DOWNLOAD#");
    EXPECT_EQ(answer_all("/nowhere/file.dat", "x"), "A");
    EXPECT_FALSE(box->files().exists("/nowhere"));
    // The controller serves commands again.
    line.write("#:GVN#");
    // After the aborts the controller answers GVN with the version the fixture installed.
    EXPECT_EQ(line.read_until('#', 5000), "2.14.14#");
}

TEST_F(Uploads, OldControllerTakesTheFiveByteEndOfFile) {
    start();
    box->install_main_program("2.9.8");
    line.write("#:reboot#");
    // An older main program is installed and the box rebooted; the fake clock moves 5 s so the box
    // is up again before the upload.
    clock.advance(5000);
    line.write("#:DOWNLOAD#");
    ASSERT_EQ(next_request().value_or(""), sim::u32_le(0));
    line.write(sim::encode_frame(sim::u32_le(0) + "/a.dat" + std::string(1, '\0')));
    ASSERT_EQ(next_request().value_or(""), sim::u32_le(1));
    line.write(sim::encode_frame(sim::u32_le(1) + pattern(1024)));
    ASSERT_EQ(next_request().value_or(""), sim::u32_le(2));
    // Answering block 2 with block number 0 and a single byte is the five-byte end of file. The
    // controller ends with "E" and keeps only the first 1024 bytes.
    line.write(sim::encode_frame(sim::u32_le(0) + "\x5c"));
    EXPECT_EQ(next_request().value_or(""), "E");
    EXPECT_EQ(box->files().read("/a.dat").value_or("?"), pattern(1024));
}

TEST_F(Uploads, StreamOverTheDataChannel) {
    start();
    SocketClient command;
    ASSERT_TRUE(command.connect(address, sim::command_port));
    const std::string file = pattern(5000);
    // The command channel announces size and path. After "Start" the data connection is greeted
    // with the same size and path, then takes the raw bytes.
    command.write(":DOWNNEF5000,/satell.txt#");
    EXPECT_EQ(command.read_until('#', 10000), "Start#");
    SocketClient data;
    ASSERT_TRUE(data.connect(address, sim::data_port));
    EXPECT_EQ(data.read_until('#', 10000), "5000,/satell.txt#");
    // The file goes in two writes, so the stored copy must be assembled across pieces.
    data.write(file.substr(0, 3000));
    data.write(file.substr(3000));
    EXPECT_EQ(data.read_until('#', 10000), "Downloaded#");
    EXPECT_EQ(box->files().read("/satell.txt").value_or("?"), file);

    // An empty file is confirmed right after the greeting.
    command.write(":DOWNNEF0,/empty.dat#");
    EXPECT_EQ(command.read_until('#', 10000), "Start#");
    SocketClient data2;
    ASSERT_TRUE(data2.connect(address, sim::data_port));
    EXPECT_EQ(data2.read_until('#', 10000), "0,/empty.dat#");
    EXPECT_EQ(data2.read_until('#', 10000), "Downloaded#");
    EXPECT_EQ(box->files().size("/empty.dat").value_or(-1), 0);
}

TEST_F(Uploads, StreamBrokenOffWritesNothing) {
    sim::ControllerOptions o;
    // With this fault the data channel takes the bytes but never confirms them, and nothing is
    // stored after the connection is closed.
    o.faults.stall_data_channel = true;
    start(o);
    SocketClient command;
    ASSERT_TRUE(command.connect(address, sim::command_port));
    command.write(":DOWNNEF100,/comet.dat#");
    EXPECT_EQ(command.read_until('#', 10000), "Start#");
    {
        SocketClient data;
        ASSERT_TRUE(data.connect(address, sim::data_port));
        EXPECT_EQ(data.read_until('#', 10000), "100,/comet.dat#");
        data.write(pattern(100));
        EXPECT_EQ(data.read_for(10000), "");  // stalled: never confirmed
        data.close();
    }
    EXPECT_FALSE(box->files().exists("/comet.dat"));

    // A fresh box without faults: sending 60 of 100 announced bytes and closing abandons the
    // upload, which the last transcript entry records.
    box.reset();
    start();
    SocketClient command2;
    ASSERT_TRUE(command2.connect(address, sim::command_port));
    command2.write(":DOWNNEF100,/comet.dat#");
    EXPECT_EQ(command2.read_until('#', 10000), "Start#");
    SocketClient data;
    ASSERT_TRUE(data.connect(address, sim::data_port));
    data.read_until('#', 10000);
    data.write(pattern(60));
    data.close();
    EXPECT_FALSE(box->files().exists("/comet.dat"));
    EXPECT_EQ(
        box->transcript().of_kind(Kind::Upload).back().rfind("DOWNNEF /comet.dat abandoned", 0),
        0U);

    // Bad announcements are refused.
    for (const std::string bad : {":DOWNNEFx,/a#", ":DOWNNEF5/a#", ":DOWNNEF5,/../a#",
                                  ":DOWNNEF-5,/a#", ":DOWNNEF5,/nowhere/a#"}) {
        command2.write(bad);
        EXPECT_EQ(command2.read_until('#', 10000), "Error#") << bad;
    }
}

TEST_F(Uploads, CommandChannelChunksWithEscapes) {
    start();
    // The 13 bytes include every byte that needs escaping on this channel: '#', '^', NUL, ':',
    // ',', CR and LF.
    const std::string chunk1("a#b^c\0d:e,f\r\n", 13);
    // Each of those 7 bytes becomes '^' plus one code byte, so the 13 bytes become 20.
    const std::string escaped1(
        "a^?b^^c^\x80"
        "d^\x83"
        "e^\x84"
        "f^\x81^\x82",
        20);
    // Chunk 0 starts the file and chunk 1 appends to it; each accepted chunk is acknowledged with
    // a single '1'.
    line.write(":downlem0,/user_utc.bin," + escaped1 + "#");
    EXPECT_EQ(line.read_byte(5000).value_or(0), '1');
    line.write(":downlem1,/user_utc.bin,xyz#");
    EXPECT_EQ(line.read_byte(5000).value_or(0), '1');
    line.write(":testfile0/user_utc.bin#");
    // The size after both chunks is 13 + 3 = 16.
    EXPECT_EQ(line.read_until('#', 5000), "16#");
    EXPECT_EQ(box->files().read("/user_utc.bin").value_or("?"), chunk1 + "xyz");
    // Truncating to 13 cuts the file back to the first chunk.
    line.write(":truncfile13,/user_utc.bin#");
    EXPECT_EQ(line.read_byte(5000).value_or(0), '1');
    EXPECT_EQ(box->files().read("/user_utc.bin").value_or("?"), chunk1);
    // A first chunk starts the file anew.
    line.write(":downlem0,/user_utc.bin,new#");
    EXPECT_EQ(line.read_byte(5000).value_or(0), '1');
    EXPECT_EQ(box->files().read("/user_utc.bin").value_or("?"), "new");

    // Each line is answered '0': a '^' with no code byte, a skipped chunk number, no path, a path
    // climbing out, a missing or non-numeric length, and a missing folder for both downlem and
    // truncfile.
    for (const std::string bad :
         {":downlem0,/a.bin,bad^#", ":downlem2,/a.bin,x#", ":downlem0,x#", ":downlem0,/../a.bin,x#",
          ":truncfile,/a.bin#", ":truncfilex,/a.bin#", ":downlem0,/nowhere/a.bin,x#",
          ":truncfile0,/nowhere/a.bin#"}) {
        line.write(bad);
        EXPECT_EQ(line.read_byte(5000).value_or(0), '0') << bad;
    }
    line.write(":testfile0/nothing#");
    // A file that is not there reports -1.
    EXPECT_EQ(line.read_until('#', 5000), "-1#");
    EXPECT_FALSE(box->files().exists("/nowhere"));
    // The chunk is written only to get its MD5. The transcript records the first command with a
    // byte count and digest in place of the raw escaped data.
    box->files().write("/chunk", chunk1);
    EXPECT_EQ(box->transcript().commands()[0], ":downlem0,/user_utc.bin,[13 bytes md5 " +
                                                   box->files().md5("/chunk").value_or("") + "]#");
}

}  // namespace
