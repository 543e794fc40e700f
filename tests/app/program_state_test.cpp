// The program's state as a run and its windows leave it, put back to what it
// was at start by the one reset that precedes every test.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/windows.h"
#include "catalogues/asteroid_form.h"
#include "catalogues/asteroid_orbit.h"
#include "catalogues/comet_form.h"
#include "catalogues/comet_orbit.h"
#include "catalogues/orbit_catalogue.h"
#include "catalogues/satellite_catalogue.h"
#include "catalogues/satellites_form.h"
#include "link/Comutil.h"
#include "link/stream_upload.h"
#include "link/transfer_abort.h"
#include "platform/program_state.h"
#include "platform/testing/fake_serial_port.h"
#include "platform/testing/scripted_dialogs.h"
#include "timedata/utc_form.h"
#include "update/FactoryAuth.h"
#include "update/FactoryConf.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"
#include "update/exit_allowed.h"
#include "update/package_version.h"
#include "update/upgrade_authorization.h"
#include "work_folder_test.h"

namespace {

// Holds the fake serial system and the scripted dialogs for the lifetime of each test, next to
// WorkFolderTest's folder.
class ProgramStateTest : public WorkFolderTest {
  protected:
    platform::testing::FakeSerialSystem serial;
    platform::testing::ScriptedDialogs dialogs;
};

// Every variable is first shown to be away from its start value, so that passing after the reset
// proves the reset restored it, rather than that it was never touched.
TEST_F(ProgramStateTest, ResetGivesEveryProgramWideVariableItsStartValue) {
    // Taken before create_windows: these are the values that status_receiver and progress_gauge
    // must hold again after the reset.
    TextReceiver* const window_status = status_receiver;
    ProgressUpdate* const window_progress = progress_gauge;

    // Every variable away from its start, as the windows and a run leave them.
    create_windows();
    // The unique_ptr deletes the windows when the test ends, even though the reset sets Form1 to
    // null, which the Form1 check below expects.
    const std::unique_ptr<TForm1> windows(Form1);  // owns every other window
    command_receive_queue = {1, 2};
    data_receive_queue = {3};
    transfer_abort_requested = true;
    fast_transfer_allowed = false;
    exit_allowed = true;
    current_port_selection = 2;
    current_bps_selection = 4;
    // These change the progress object itself. Clearing progress_gauge afterwards changes only the
    // pointer, so "the window's progress" tests the object's reset through the saved pointer,
    // apart from the pointer's own reset.
    progress_gauge->total = 300.0;
    progress_gauge->base = 0.5;
    progress_gauge->step = 0.25;
    progress_gauge->current = 0.6;
    status_receiver = nullptr;
    progress_gauge = nullptr;
    FactoryConfigSettings = {true, true, "conf_test.conf"};
    package_version = {2, 15, 3};
    package_version_text = "2.15.3";
    configuration_list = {{"Test", "conf_test.conf"}};
    upgrade_authorization_table = {{"KX1", {}}};
    satellites_catalogue = {TLE_element{"ISS", "1 25544U", "2 25544"}};
    satellites_index = {0};
    satellites_sort_column = 2;
    satellites_sort_ascending = false;
    comet_table = {ORBIT_element{}};
    asteroid_table = {ORBIT_element{}, ORBIT_element{}};

    // Each lambda reads its global when called, so the same table checks the state both before and
    // after the reset. The [&] lambdas use the pointers saved at the start.
    const struct {
        const char* name;
        std::function<bool()> at_start;
    } variables[] = {
        {"command_receive_queue", [] { return command_receive_queue.empty(); }},
        {"data_receive_queue", [] { return data_receive_queue.empty(); }},
        {"transfer_abort_requested", [] { return !transfer_abort_requested; }},
        {"fast_transfer_allowed", [] { return fast_transfer_allowed; }},
        {"exit_allowed", [] { return !exit_allowed; }},
        {"current_port_selection", [] { return current_port_selection == 0; }},
        {"current_bps_selection", [] { return current_bps_selection == 7; }},
        {"status_receiver", [&] { return status_receiver == window_status; }},
        {"progress_gauge", [&] { return progress_gauge == window_progress; }},
        {"the window's progress",
         [&] {
             // Exact comparison holds because each start value is exactly representable.
             return window_progress->total == 1.0 && window_progress->base == 0.0 &&
                    window_progress->step == 1.0 && window_progress->current == 0.0;
         }},
        {"FactoryConfigSettings",
         [] {
             return !FactoryConfigSettings.low_level_channel &&
                    !FactoryConfigSettings.reset_configuration &&
                    FactoryConfigSettings.configuration_file.empty();
         }},
        {"package_version", [] { return firmware_version_to_string(package_version) == "1.0"; }},
        {"package_version_text", [] { return package_version_text.empty(); }},
        {"configuration_list", [] { return configuration_list.empty(); }},
        {"upgrade_authorization_table", [] { return upgrade_authorization_table.empty(); }},
        {"satellites_catalogue", [] { return satellites_catalogue.empty(); }},
        {"satellites_index", [] { return satellites_index.empty(); }},
        {"satellites_sort_column", [] { return satellites_sort_column == 0; }},
        {"satellites_sort_ascending", [] { return satellites_sort_ascending; }},
        {"comet_table", [] { return comet_table.empty(); }},
        {"asteroid_table", [] { return asteroid_table.empty(); }},
        {"Form1", [] { return Form1 == nullptr; }},
        {"CometOrbits", [] { return CometOrbits == nullptr; }},
        {"CometOrbit", [] { return CometOrbit == nullptr; }},
        {"AsteroidOrbits", [] { return AsteroidOrbits == nullptr; }},
        {"AsteroidOrbit", [] { return AsteroidOrbit == nullptr; }},
        {"SatellitesOrbits", [] { return SatellitesOrbits == nullptr; }},
        {"CloseQueryForm", [] { return CloseQueryForm == nullptr; }},
        {"FactoryAuthorizationForm", [] { return FactoryAuthorizationForm == nullptr; }},
        {"FactoryConfigureForm", [] { return FactoryConfigureForm == nullptr; }},
        {"Form2", [] { return Form2 == nullptr; }},
    };
    // This pass catches a variable that the setup above forgot to move, which would otherwise pass
    // after the reset by default.
    for (const auto& v : variables) EXPECT_FALSE(v.at_start()) << v.name << " was not changed";

    platform::reset_program_state();

    for (const auto& v : variables) EXPECT_TRUE(v.at_start()) << v.name;
}

// The two run in the order written unless shuffled; shuffled, the second
// passes whatever the order.
TEST(EveryTest, MayLeaveTheProgramStateChanged) {
    // Leaves both values changed without restoring them.
    exit_allowed = true;
    comet_table = {ORBIT_element{}};
}

TEST(EveryTest, StartsFromTheProgramStartState) {
    // Passes only if the state was put back between tests, whichever of the two ran first.
    EXPECT_FALSE(exit_allowed);
    EXPECT_TRUE(comet_table.empty());
}

}  // namespace
