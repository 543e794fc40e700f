// The remote shell's bytes on the line and the permission step, against a
// scripted controller on a fake command socket.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/remote_shell.h"
#include "link_fixture.h"

namespace link_test {
namespace {

// Splits what the controller received into shell lines "#:system0<line>#"
// and answers each with answer (nothing when empty).
class RemoteShellTest : public LinkTest {
  protected:
    // Every test starts with the command socket open. The handler keeps all received bytes, parses
    // pending for complete "#:system0...#" lines, and answers each one as it completes.
    void SetUp() override {
        ASSERT_TRUE(open_socket());
        controller->on_receive = [this](const std::string& bytes) {
            received += bytes;
            pending += bytes;
            const std::string head = "#:system0";
            // rfind at position 0 tests whether pending starts with the header. A line whose
            // closing '#' has not yet arrived stays in pending until more bytes come.
            while (pending.rfind(head, 0) == 0) {
                const auto end = pending.find('#', head.size());
                if (end == std::string::npos) break;
                lines.push_back(pending.substr(head.size(), end - head.size()));
                pending.erase(0, end + 1);
                if (!answer.empty()) controller->send(answer);
            }
        };
    }

    // Sent after every complete line. "0#" by default; tests set other replies, and clearing it
    // makes the controller silent.
    std::string answer = "0#";
    std::string received;
    std::string pending;
    std::vector<std::string> lines;
    RecordingStatus status;
};

TEST_F(RemoteShellTest, SendsTheLineUnchangedAndTakesAnyAnswer) {
    const std::uint32_t start = now();
    // The line goes out unchanged after the prefix, shell characters included. The reply arrives
    // at once, so the call finishes well under 100 ms and reports nothing to the status sink.
    EXPECT_TRUE(run_remote_command("md5sum /belvekem/belvekem > /tmp/x; echo a,b:c", status, 5000));
    EXPECT_EQ(received, "#:system0md5sum /belvekem/belvekem > /tmp/x; echo a,b:c#");
    EXPECT_LT(now() - start, 100u);
    EXPECT_TRUE(status.calls.empty());
}

TEST_F(RemoteShellTest, AnAnswerWithoutTerminatorStillCountsButSilenceDoesNot) {
    struct Case {
        std::string answer;
        bool answered;
    };
    const Case cases[] = {{"1", true}, {"#", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer = c.answer;
        const std::uint32_t start = now();
        EXPECT_EQ(run_remote_command("init 4", status, 3000), c.answered);
        // An answer without "#" still counts as answered, but the wait runs past the 3000 ms
        // time-out first. Only "#" ends it early, and silence fails after the same time-out.
        if (c.answer == "#") {
            EXPECT_LT(now() - start, 100u);
        } else {
            EXPECT_GT(now() - start, 3000u);
        }
    }
}

TEST_F(RemoteShellTest, NothingMoreIsSentAfterAPartOfTheLineFailed) {
    // With send_limit 0, the socket takes no bytes. The command fails after about one 2000 ms try,
    // and the controller gets nothing.
    command_socket().send_limit = 0;
    const std::uint32_t start = now();
    EXPECT_FALSE(run_remote_command("reboot", status, 2000));
    // Only the first part was tried, for its 2000 ms.
    EXPECT_GT(now() - start, 2000u);
    EXPECT_LT(now() - start, 2100u);
    EXPECT_EQ(received, "");
}

TEST_F(RemoteShellTest, ALineHoldingTheTerminatorIsRefusedUnsent) {
    const std::uint32_t start = now();
    // A line containing "#" is refused before anything is sent and without letting any time pass.
    EXPECT_FALSE(run_remote_command("echo x#:reboot", status, 2000));
    EXPECT_EQ(now(), start);
    EXPECT_EQ(received, "");
}

TEST_F(RemoteShellTest, PermissionStepRunsTheCommandsOfItsPermission) {
    struct Case {
        const char* permission;
        std::vector<std::string> lines;
    };
    // "*" makes the path executable and then runs it. Any other permission is passed to chmod as
    // written. An empty or null permission sends nothing.
    const Case cases[] = {
        {"*", {"chmod a+x /belvekem/setup.sh", "/belvekem/setup.sh"}},
        {"644", {"chmod 644 /belvekem/setup.sh"}},
        {"u+x,go-w", {"chmod u+x,go-w /belvekem/setup.sh"}},
        {"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permission == nullptr ? "none" : c.permission);
        lines.clear();
        apply_remote_permission("/belvekem/setup.sh", c.permission, status);
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_TRUE(status.calls.empty());
}

TEST_F(RemoteShellTest, PermissionStepWaitsTwoSecondsForEachSilentCommand) {
    // With the controller silent, each of the two commands waits its 2000 ms, so the step takes
    // just over 4000 ms in all.
    answer.clear();
    const std::uint32_t start = now();
    apply_remote_permission("/satell.txt", "*", status);
    EXPECT_EQ(lines, (std::vector<std::string>{"chmod a+x /satell.txt", "/satell.txt"}));
    EXPECT_GT(now() - start, 4000u);
    EXPECT_LT(now() - start, 4100u);
}

}  // namespace
}  // namespace link_test
