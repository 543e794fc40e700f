// The windows as the program creates them at start, with the connections made
// there: an import in the UTC window updates the main window's items page
// while its success box is open.

#include <gtest/gtest.h>

#include <string>

#include "app/windows.h"
#include "platform/testing/fake_serial_port.h"
#include "platform/testing/scripted_dialogs.h"
#include "test_data.h"
#include "timedata/utc_form.h"
#include "update/UpdaterMain.h"
#include "work_folder_test.h"

namespace {

class WindowsTest : public WorkFolderTest {
  protected:
    void TearDown() override {
        // The main window owns every other window.
        delete Form1;
        WorkFolderTest::TearDown();
    }

    platform::testing::FakeSerialSystem serial;
    platform::testing::ScriptedDialogs dialogs;
};

TEST_F(WindowsTest, AnImportInTheUtcWindowUpdatesTheItemsPage) {
    create_windows();
    ASSERT_NE(Form2, nullptr);
    ASSERT_EQ(Form1->Label14->text(), "No user data");

    std::string label_behind_box;
    dialogs.while_box_open([&](const platform::testing::ShownBox&) {
        label_behind_box = Form1->Label14->text().toStdString();
    });
    dialogs.answer(platform::MessageAnswer::Ok);
    dialogs.choose_file(test_data_path("timedata/finals2000A.data.2020-observed-end"));
    dialogs.choose_file(test_data_path("timedata/tai-utc.dat"));
    Form2->show();
    Form2->Button1->click();

    EXPECT_EQ(dialogs.unanswered(), 0u);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].caption, "UTC data");
    EXPECT_EQ(label_behind_box, "Last update: 2020-04-27");
}

}  // namespace
