// A whole RS-232 update in real time: the main window with the real serial
// port, clock and sockets, against the controlbox-sim program on its
// pseudo-terminal.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>

#include "demo_package.h"
#include "real_run_files.h"
#include "link/Comutil.h"
#include "platform/testing/scripted_dialogs.h"
#include "sim/testing/sim_process.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"
#include "update/package_version.h"

namespace {

using platform::MessageAnswer;

TEST(RealUpdateRun, SerialUpdateOverAPseudoTerminal) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous_dir = QDir::currentPath();
    QDir::setCurrent(folder.path());
    demo_package::write();

    // The box: firmware 2.14.14 with its md5 file.
    const QString root = folder.filePath("box");
    const std::string old_program = "version 2.14.14\n";
    write_file(root + "/belvekem/belvekem", old_program);
    write_file(root + "/belvekem/belvekem.md5", md5_hex(old_program) + "  belvekem\n");
    sim::SimProcess box({.root = root.toStdString(), .arguments = {"--reboot-silence", "500"}});
    ASSERT_TRUE(box.start()) << box.error();

    platform::testing::ScriptedDialogs dialogs;
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    auto close_query = std::make_unique<TCloseQueryForm>(form.get());
    CloseQueryForm = close_query.get();
    form->show();
    // A pseudo-terminal is not among the system's serial ports: name it.
    form->ComboBox1->addItem(QString::fromStdString(box.serial_device()));
    form->ComboBox1->setCurrentIndex(form->ComboBox1->count() - 1);
    form->ComboBox2->setCurrentIndex(7);
    form->RadioButton1->setChecked(true);
    form->RadioButton1Click();
    form->CheckBox1->setChecked(true);
    form->CheckBox2->setChecked(true);
    write_file("comet.dat", "comet catalogue");
    dialogs.answer(MessageAnswer::Ok);
    form->PageControl1->setCurrentIndex(4);
    form->Button1->click();

    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].caption, "Update completed");
    EXPECT_EQ(form->Label4->text(), "Transfer successfully accomplished.\n");
    EXPECT_EQ(read_file(root + "/belvekem/belvekem"), demo_package::new_program);
    EXPECT_EQ(read_file(root + "/belvekem/belvekem.backup"), old_program);
    EXPECT_EQ(read_file(root + "/comet.dat"), "comet catalogue");
    box.stop();
    const auto commands = box.transcript_commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "#:SB0#"), commands.end());

    CloseQueryForm = nullptr;
    close_query.reset();
    form.reset();
    QDir::setCurrent(previous_dir);
    exit_allowed = false;
    package_version = firmware_version(1, 0, 0);
    package_version_text.clear();
}

}  // namespace
