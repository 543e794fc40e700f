// The three uploads against the controller stand-in, wired to the platform
// fakes so that every wait runs in virtual time: files arrive byte for byte
// over the serial line and over TCP, broken frames are asked for again, a
// failed stream falls back to the block protocol, and the user's abort stops
// each protocol where it should.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link_exchanges.h"
#include "standin_link_fixture.h"
#include "tools/package_writer.h"

namespace link_test {
namespace {

class SilentProgress final : public ProgressUpdate {
  public:
    // Only counts reports; the returned text is fixed and not checked.
    void Update(double, double, double) override { ++updates; }
    std::string ProgressText(double, double, double) override { return "progress"; }
    int updates = 0;
};

enum class Transport { Serial, Tcp };

// Readable protocol names for SCOPED_TRACE. A value outside the three cases gives an empty name.
std::string name_of(Protocol protocol) {
    switch (protocol) {
        case Protocol::Block:
            return "block";
        case Protocol::Stream:
            return "stream";
        case Protocol::CommandChannel:
            return "command channel";
    }
    return {};
}

class UploadsAgainstStandIn : public StandInLinkTest {
  protected:
    // box stays empty until a test calls start(), so every test has to call start() before it
    // touches the simulated controller.
    UploadsAgainstStandIn() { EXPECT_TRUE(folder.isValid()); }

    void connect(Transport transport) {
        // Closing first lets one test switch transports between uploads. Serial runs at 9600 baud;
        // TCP uses baud 0 and the controller port.
        close_link();
        if (transport == Transport::Serial)
            ASSERT_TRUE(open_serial(100, 9600));
        else
            ASSERT_TRUE(open_link(controller_address, 100, 0, sockets.command_socket(),
                                  controller_tcp_port));
    }

    std::string make_file(std::size_t size, unsigned seed = 1) {
        return write_random_upload(folder, size, seed, contents);
    }

    bool upload(Protocol protocol, const std::string& path, const std::string& destination) {
        return upload_local_file(protocol, path, destination, {}, status, progress);
    }

    // The file on the stand-in holds exactly what was sent.
    void expect_arrived(const std::string& destination) {
        // md5 reports a missing file as no value. contents holds the most recently made file, so
        // call this right after the upload that sent it.
        const auto md5 = box->files().md5(destination);
        ASSERT_TRUE(md5.has_value()) << destination << " missing";
        EXPECT_EQ(*md5, md5_hex(contents)) << destination;
    }

    std::vector<std::string> uploads() {
        return box->transcript().of_kind(sim::TranscriptEntry::Kind::Upload);
    }

    QTemporaryDir folder;
    std::string contents;
    RecordingStatus status;
    SilentProgress progress;
};

TEST_F(UploadsAgainstStandIn, EveryProtocolDeliversEverySizeByteForByte) {
    struct Route {
        Protocol protocol;
        Transport transport;
    };
    const std::vector<Route> routes = {
        {Protocol::Block, Transport::Serial},       {Protocol::Block, Transport::Tcp},
        {Protocol::Stream, Transport::Tcp},         {Protocol::CommandChannel, Transport::Serial},
        {Protocol::CommandChannel, Transport::Tcp},
    };
    // Sizes around 1024 and one large file, the same for every route; the stream route is tried
    // over TCP only.
    const std::vector<std::size_t> sizes = {0, 1, 1023, 1024, 1025, 300000};
    start();
    // Every destination lives under "/up", so that folder has to exist before any upload.
    ASSERT_TRUE(box->files().make_folders("/up"));
    unsigned seed = 0;
    for (const Route& route : routes) {
        connect(route.transport);
        for (const std::size_t size : sizes) {
            const std::string destination = "/up/" + std::to_string(size) + ".bin";
            SCOPED_TRACE(name_of(route.protocol) +
                         (route.transport == Transport::Serial ? " serial " : " tcp ") +
                         std::to_string(size));
            // Removing the file first keeps a copy left by an earlier route from passing the
            // checks for this one.
            box->files().remove(destination);
            EXPECT_TRUE(upload(route.protocol, make_file(size, ++seed), destination));
            if (route.protocol == Protocol::CommandChannel && size == 0)
                EXPECT_FALSE(box->files().exists(destination)) << "an empty file sends nothing";
            else
                expect_arrived(destination);
        }
    }
}

// Each protocol answers a file that the controller cannot store (its folder
// is not there) as it answers any refused file.
TEST_F(UploadsAgainstStandIn, AFileTheControllerCannotStoreFailsTheUpload) {
    using Shown = std::optional<std::pair<TColor, std::string>>;
    struct Case {
        Protocol protocol;
        Transport transport;
        Shown last_shown;
    };
    // The two refusals end differently: the block upload reports the controller's abort in red,
    // the command channel a write error in black.
    const Shown aborted = std::make_pair(color_red, "Transfer aborted by remote system\n");
    const Shown not_written =
        std::make_pair(color_black, "Error: Cannot write file to destination\n");
    // nullopt stands for "nothing shown", which is what the stream case expects.
    const auto last_shown = [this]() -> Shown {
        if (status.texts.empty()) return std::nullopt;
        return status.texts.back();
    };
    const Case cases[] = {
        {Protocol::Block, Transport::Serial, aborted},
        {Protocol::Block, Transport::Tcp, aborted},
        // Refused at once ("Error#" instead of "Start#"): the stream shows nothing itself.
        {Protocol::Stream, Transport::Tcp, std::nullopt},
        {Protocol::CommandChannel, Transport::Serial, not_written},
        {Protocol::CommandChannel, Transport::Tcp, not_written},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(name_of(c.protocol) + (c.transport == Transport::Serial ? " serial" : " tcp"));
        connect(c.transport);
        // A fresh recorder for each case, so last_shown() reflects only this upload.
        status = RecordingStatus();
        EXPECT_FALSE(upload(c.protocol, make_file(3000), "/nowhere/file.bin"));
        EXPECT_EQ(last_shown(), c.last_shown);
        // A refused upload must not create the missing folder.
        EXPECT_FALSE(box->files().exists("/nowhere"));
    }
    // Through the dispatcher the refused stream falls back to the block
    // protocol, which the controller aborts in turn.
    box->transcript().clear();
    status = RecordingStatus();
    EXPECT_FALSE(
        send_local_file(true, make_file(3000), "/nowhere/file.bin", {}, status, progress, false));
    // The command channel records exactly the refused stream request followed by the block
    // request.
    EXPECT_EQ(box->transcript().commands(sim::Channel::Command),
              (std::vector<std::string>{":DOWNNEF3000,/nowhere/file.bin#", "#:DOWNLOAD#"}));
    EXPECT_EQ(last_shown(), aborted);
}

TEST_F(UploadsAgainstStandIn, PackageEntriesArriveByEveryProtocol) {
    start();
    connect(Transport::Tcp);
    const std::string package = folder.filePath("data.dat").toStdString();
    // Called only to fill contents with 5000 bytes for the package entry; the file it writes is
    // not uploaded.
    make_file(5000);
    std::string error;
    ASSERT_TRUE(write_package(package, {{"readme", "x"}, {"fw.bin", contents}}, "k", error));
    // The same entry goes through the three package entry points to three destinations, and each
    // must match contents.
    EXPECT_TRUE(download_package_file(package, "k", "fw.bin", "/a", {}, status, progress, false));
    EXPECT_TRUE(downnef_package_file(package, "k", "fw.bin", "/b", {}, status, progress));
    EXPECT_TRUE(downlem_package_file(package, "k", "fw.bin", "/c", {}, status, progress));
    for (const char* destination : {"/a", "/b", "/c"}) expect_arrived(destination);
}

TEST_F(UploadsAgainstStandIn, CorruptedAndLostRequestsAreAskedAgain) {
    sim::ControllerOptions options;
    // The same faults hold for both transports. The file is removed before each pass, so the check
    // sees only that pass's upload.
    options.faults.corrupt_frames = {0, 3, 4};
    options.faults.drop_frames = {6};
    start(options);
    for (const Transport transport : {Transport::Serial, Transport::Tcp}) {
        connect(transport);
        box->files().remove("/fw.bin");
        EXPECT_TRUE(download_local_file(make_file(8000), "/fw.bin", {}, status, progress, false));
        expect_arrived("/fw.bin");
    }
}

TEST_F(UploadsAgainstStandIn, OldControllerTakesTheFiveByteEndAnswer) {
    start();
    // The older main program takes effect after the reboot. The clock is then moved 10 s ahead
    // before the serial link opens.
    box->install_main_program("2.9.8");
    box->controller().reboot();
    clock.advance(10000);
    connect(Transport::Serial);
    EXPECT_TRUE(download_local_file(make_file(2048), "/old.bin", {}, status, progress, true));
    expect_arrived("/old.bin");
}

TEST_F(UploadsAgainstStandIn, FailedStreamFallsBackAndStaysOff) {
    sim::ControllerOptions options;
    options.faults.stall_data_channel = true;
    start(options);
    connect(Transport::Tcp);
    // The stalled stream falls back to the block upload, and the permission step comes after it.
    EXPECT_TRUE(send_local_file(true, make_file(3000), "/one.bin", "644", status, progress, false));
    expect_arrived("/one.bin");
    EXPECT_FALSE(fast_transfer_allowed);
    const std::vector<std::string> commands = box->transcript().commands(sim::Channel::Command);
    ASSERT_GE(commands.size(), 3U);
    EXPECT_EQ(commands[0], ":DOWNNEF3000,/one.bin#");
    EXPECT_EQ(commands[1], "#:DOWNLOAD#");
    EXPECT_EQ(commands[2], "#:system0chmod 644 /one.bin#");

    // The second upload, with the stream now off, sends only the block request.
    box->transcript().clear();
    EXPECT_TRUE(send_local_file(true, make_file(100), "/two.bin", {}, status, progress, false));
    expect_arrived("/two.bin");
    EXPECT_EQ(box->transcript().commands(sim::Channel::Command),
              std::vector<std::string>{"#:DOWNLOAD#"});
}

TEST_F(UploadsAgainstStandIn, UnansweredStreamCommandFallsBack) {
    sim::ControllerOptions options;
    // With no answer to "DOWNNEF", the stream times out and the file goes by block upload instead.
    options.faults.silent_commands = {"DOWNNEF"};
    start(options);
    connect(Transport::Tcp);
    EXPECT_TRUE(send_local_file(true, make_file(1500), "/f.bin", {}, status, progress, false));
    expect_arrived("/f.bin");
    EXPECT_FALSE(fast_transfer_allowed);
}

TEST_F(UploadsAgainstStandIn, TheUsersAbortStopsEachProtocol) {
    start();
    connect(Transport::Tcp);
    // The user confirms leaving a few virtual seconds into each upload.
    auto abort_after = [this](std::uint32_t ms) {
        // The abort is scheduled in the virtual clock relative to now(), so it lands at a fixed
        // point in each upload.
        at(now() + ms, [] { transfer_abort_requested = true; });
    };

    abort_after(50);
    EXPECT_FALSE(
        download_local_file(make_file(300000), "/block.bin", "644", status, progress, false));
    EXPECT_FALSE(box->files().exists("/block.bin"));

    abort_after(50);
    EXPECT_FALSE(
        send_local_file(true, make_file(300000), "/stream.bin", {}, status, progress, false));
    EXPECT_FALSE(box->files().exists("/stream.bin"));
    // The transcript is not cleared, so the one "#:DOWNLOAD#" is the first upload's; the aborted
    // stream added no block upload.
    EXPECT_EQ(box->transcript().count("#:DOWNLOAD#"), 1) << "no block upload after the stream";

    abort_after(1000);
    EXPECT_FALSE(downlem_local_file(make_file(300000), "/lem.bin", "644", status, progress));
    const auto size = box->files().size("/lem.bin");
    ASSERT_TRUE(size.has_value());
    EXPECT_GT(*size, 0);
    // The upload interrupted at 1000 ms leaves only whole 10240-byte blocks, more than none and
    // less than the 300000 bytes sent.
    EXPECT_EQ(*size % 10240, 0) << "the block in progress is finished";
    EXPECT_LT(*size, 300000);
    // No upload in this test reached its permission step, not even the ones given "644".
    for (const std::string& command : box->transcript().commands())
        EXPECT_EQ(command.find("chmod"), std::string::npos) << "no permission step";
}

}  // namespace
}  // namespace link_test
