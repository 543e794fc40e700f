// The factory dialogs under the offscreen platform: the authorization code
// (wrong, right, Cancel), the configurations offered from the package's
// install list, and the record the configuration dialog's OK leaves; and the
// road to them, a double-click on the welcome page's bottom label.

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/filepacker_reader.h"
#include "platform/testing/fake_serial_port.h"
#include "platform/testing/scripted_dialogs.h"
#include "tools/package_writer.h"
#include "update/FactoryAuth.h"
#include "update/FactoryConf.h"
#include "update/UpdaterMain.h"
#include "work_folder_test.h"

// Found by argument lookup from the comparisons of whole lists below.
bool operator==(const configuration_type& a, const configuration_type& b) {
    return a.display_name == b.display_name && a.configuration_file == b.configuration_file;
}

void PrintTo(const configuration_type& c, std::ostream* os) {
    *os << "{" << c.display_name << ", " << c.configuration_file << "}";
}

using platform::testing::FakeSerialSystem;
using platform::testing::ScriptedDialogs;

namespace {

constexpr char default_code[] = "71526039418275306194";
constexpr char invalid_text[] = "The authorization code is invalid, please retry";

// An install list naming configurations as the factory packages do, with
// names that must not be offered among them.
constexpr char factory_list[] =
    "conf_belvekkor_q7.conf,/belvekem/belvekem.conf,0123456789abcdef0123456789abcdef,644\r\n"
    "conf_test.conf,/belvekem/belvekem.conf\r\n"
    "conf_.conf,/belvekem/belvekem.conf\r\n"
    "CONF_a.conf,/belvekem/belvekem.conf\r\n"
    "conf_a.conf,/belvekem/belvekem.conf\r\n"
    "belvekem.new,/belvekem/belvekem.new\r\n";

std::vector<std::string> items_of(const QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

class FactoryDialogsTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        QSettings("Kestrion", "Updater").clear();
        ASSERT_NO_FATAL_FAILURE(WorkFolderTest::SetUp());
    }
    void TearDown() override {
        FactoryAuthorizationForm = nullptr;
        FactoryConfigureForm = nullptr;
        configure.reset();
        authorize.reset();
        form.reset();
        WorkFolderTest::TearDown();
    }

    static void write_package_with(const std::vector<package_entry>& entries) {
        std::string error;
        ASSERT_TRUE(write_package(package_file_name, entries, package_key(), error)) << error;
    }
    static void write_install_list(const std::string& list) {
        write_package_with({{"belvekem.new", "program"}, {"filelist.txt", list}});
    }

    // The windows as the program makes them at start.
    void start() {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        authorize = std::make_unique<TFactoryAuthorizationForm>(form.get());
        FactoryAuthorizationForm = authorize.get();
        configure = std::make_unique<TFactoryConfigureForm>(form.get());
        FactoryConfigureForm = configure.get();
        form->show();
    }

    // What the user does in the next modal dialog, once it is up. Each step
    // must close the dialog it acts on, or the test would wait for ever.
    static void then_in_dialog(std::function<void()> step) {
        QTimer::singleShot(0, [step = std::move(step)] { step(); });
    }

    void double_click_label12() {
        QTest::mouseDClick(form->Label12, Qt::LeftButton, Qt::NoModifier,
                           form->Label12->rect().center());
    }

    FakeSerialSystem serial;
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TFactoryAuthorizationForm> authorize;
    std::unique_ptr<TFactoryConfigureForm> configure;
};

// The code is compared exactly with the stored setting, or with the built-in
// default when none is stored.
TEST_F(FactoryDialogsTest, TheCodeMustMatchTheSettingExactly) {
    EXPECT_TRUE(is_factory_authorization_code_valid(default_code));
    EXPECT_FALSE(is_factory_authorization_code_valid(""));

    QSettings("Kestrion", "Updater").setValue("factory_authorization_code", "Kx7 q9");
    const struct {
        const char* typed;
        bool valid;
    } cases[] = {
        {"Kx7 q9", true},   {"Kx7 q9 ", false}, {" Kx7 q9", false},
        {"kx7 q9", false},  {"KX7 Q9", false},  {"Kx7 q", false},
        {"Kx7 q99", false}, {"", false},        {default_code, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_factory_authorization_code_valid(c.typed), c.valid) << '"' << c.typed << '"';
    }
}

TEST_F(FactoryDialogsTest, TheAuthorizationDialogAsBuilt) {
    TFactoryAuthorizationForm dialog;
    EXPECT_EQ(dialog.windowTitle(), "Factory Authorization Code");
    EXPECT_EQ(dialog.Label1->text(), "Enter Factory Authorization Code");
    EXPECT_TRUE(dialog.Edit1->text().isEmpty());
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password) << "the typed code is shown";
    EXPECT_TRUE(dialog.Label2->text().isEmpty());
    EXPECT_TRUE(dialog.Label2->font().bold());
    EXPECT_EQ(dialog.Button1->text(), "OK");
    EXPECT_TRUE(dialog.Button1->isDefault());
    EXPECT_EQ(dialog.Button2->text(), "Cancel");
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the dialog can be resized";
}

// Any number of wrong tries, each answered in the bold line with the box
// emptied and focused; the dialog stays until the right code is given.
TEST_F(FactoryDialogsTest, AWrongCodeAsksAgainUntilTheRightOne) {
    TFactoryAuthorizationForm dialog;
    dialog.show();
    for (const char* wrong : {"7152603941827530619", "71526039418275306194 ", "x"}) {
        QTest::keyClicks(dialog.Edit1, wrong);
        dialog.Button1->setFocus();
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        EXPECT_EQ(dialog.Label2->text(), invalid_text) << wrong;
        EXPECT_TRUE(dialog.Edit1->text().isEmpty()) << wrong;
        EXPECT_EQ(dialog.focusWidget(), dialog.Edit1) << wrong;
        EXPECT_TRUE(dialog.isVisible()) << wrong;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << wrong;
    }
    QTest::keyClicks(dialog.Edit1, default_code);
    QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Neither an accepted code nor one typed before "Cancel" waits in the box
// for the next showing.
TEST_F(FactoryDialogsTest, EveryShowingStartsWithAnEmptyBox) {
    TFactoryAuthorizationForm dialog;
    for (QPushButton* button : {dialog.Button1, dialog.Button2}) {
        dialog.show();
        QTest::keyClicks(dialog.Edit1, default_code);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(dialog.Edit1->text().isEmpty()) << button->text().toStdString();
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The bottom label of the welcome page has its place even without a text,
// and a double-click there is the way into the factory mode.
TEST_F(FactoryDialogsTest, TheBottomLabelOfTheWelcomePageIsADoubleClickTarget) {
    start();
    QLabel* label = form->Label12;
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_TRUE(label->isVisible());
    EXPECT_GE(label->width(), 100);
    EXPECT_GE(label->height(), 16);
    EXPECT_EQ(label->parentWidget(), form->Panel1);
    EXPECT_GT(label->geometry().top(), form->Panel1->height() * 3 / 4) << "not at the bottom";
    EXPECT_TRUE(form->Panel1->rect().contains(label->geometry()));

    bool asked = false;
    then_in_dialog([&] {
        asked = authorize->isVisible() && authorize->isModal();
        authorize->Button2->click();
    });
    double_click_label12();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(authorize->isVisible());
}

// Wrong code, then the right one: the configuration dialog follows; its
// "Cancel" leaves the record as it was.
TEST_F(FactoryDialogsTest, TheRightCodeOpensTheConfigurationDialog) {
    ASSERT_NO_FATAL_FAILURE(write_install_list(factory_list));
    start();
    FactoryConfigSettings = {false, false, "conf_glacien.conf"};
    std::string message_after_wrong;
    bool open_after_wrong = false;
    bool configuration_shown = false;
    then_in_dialog([&] {
        QTest::keyClicks(authorize->Edit1, "71526039418275306195");
        authorize->Button1->click();
        message_after_wrong = authorize->Label2->text().toStdString();
        open_after_wrong = authorize->isVisible() && !configure->isVisible();
        then_in_dialog([&] {
            configuration_shown = configure->isVisible() && configure->isModal();
            configure->CheckBox1->setChecked(true);
            configure->Button2->click();
        });
        QTest::keyClicks(authorize->Edit1, default_code);
        authorize->Button1->click();
    });
    double_click_label12();
    EXPECT_EQ(message_after_wrong, invalid_text);
    EXPECT_TRUE(open_after_wrong);
    EXPECT_TRUE(configuration_shown);
    EXPECT_FALSE(authorize->isVisible());
    EXPECT_FALSE(configure->isVisible());
    EXPECT_FALSE(FactoryConfigSettings.low_level_channel);
    EXPECT_FALSE(FactoryConfigSettings.reset_configuration);
    EXPECT_EQ(FactoryConfigSettings.configuration_file, "conf_glacien.conf");
}

TEST_F(FactoryDialogsTest, CancellingTheCodeShowsNothingElse) {
    ASSERT_NO_FATAL_FAILURE(write_install_list(factory_list));
    start();
    bool configuration_shown = false;
    then_in_dialog([&] {
        QTest::keyClicks(authorize->Edit1, default_code);
        // Runs inside the configuration dialog if it wrongly comes up, else
        // afterwards; either way nothing is left waiting.
        then_in_dialog([&] {
            configuration_shown = configure->isVisible();
            configure->reject();
        });
        authorize->Button2->click();
    });
    double_click_label12();
    QCoreApplication::processEvents();
    EXPECT_FALSE(configuration_shown);
    EXPECT_EQ(authorize->result(), QDialog::Rejected);
    EXPECT_FALSE(FactoryConfigSettings.low_level_channel);
    EXPECT_TRUE(FactoryConfigSettings.configuration_file.empty());
}

TEST_F(FactoryDialogsTest, TheConfigurationDialogAsBuilt) {
    TFactoryConfigureForm dialog;
    EXPECT_EQ(dialog.windowTitle(), "Factory Configuration");
    EXPECT_EQ(dialog.Label1->text(),
              "WARNING! Change these settings only if properly instructed by the manufacturer of "
              "the mount. Improper use may render your equipment inoperative!");
    EXPECT_TRUE(dialog.Label1->wordWrap());
    EXPECT_EQ(dialog.CheckBox1->text(), "Use low-level update channel");
    EXPECT_FALSE(dialog.CheckBox1->isChecked());
    EXPECT_EQ(dialog.CheckBox2->text(), "Reset to factory default configuration");
    EXPECT_FALSE(dialog.CheckBox2->isChecked());
    EXPECT_EQ(dialog.Label2->text(), "Configuration");
    EXPECT_FALSE(dialog.ComboBox1->isEditable());
    EXPECT_EQ(dialog.Button1->text(), "OK");
    EXPECT_TRUE(dialog.Button1->isDefault());
    EXPECT_EQ(dialog.Button2->text(), "Cancel");
    // Top to bottom in the order of their roles.
    const QWidget* order[] = {dialog.Label1, dialog.CheckBox1, dialog.CheckBox2,
                              dialog.Label2, dialog.ComboBox1, dialog.Button1};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        EXPECT_LT(order[i - 1]->geometry().bottom(), order[i]->geometry().top())
            << order[i]->objectName().toStdString();
    }
}

// Only names "conf_" + id + ".conf" with an id count; a known file shows its
// model, an unknown one its bare id; a name listed twice is offered twice.
TEST_F(FactoryDialogsTest, TheConfigurationsOfferedComeFromTheInstallList) {
    ASSERT_NO_FATAL_FAILURE(write_install_list(std::string(factory_list) +
                                               "conf_test.conf,/belvekem/belvekem.conf\n"
                                               "\r\n,,\n"
                                               ",,conf_glacien.conf\r"
                                               "conf_belvekkor.conf.bak,/x\n"
                                               "conf_dorvekkor_Q7.conf,/x\n"
                                               // A line too long for the reader comes in
                                               // pieces; the second piece is read as a line.
                                               "e," +
                                               std::string(253, 'p') + "conf_z.conf,/x\n"));
    TFactoryConfigureForm dialog;
    const std::vector<configuration_type> expected = {
        {"BelvekKOR-Q7", "conf_belvekkor_q7.conf"},
        {"test", "conf_test.conf"},
        {"a", "conf_a.conf"},
        {"test", "conf_test.conf"},
        {"GLACIEN-PC104", "conf_glacien.conf"},
        {"dorvekkor_Q7", "conf_dorvekkor_Q7.conf"},
        {"z", "conf_z.conf"},
    };
    EXPECT_EQ(configuration_list, expected);
    EXPECT_EQ(items_of(dialog.ComboBox1),
              (std::vector<std::string>{"BelvekKOR-Q7", "test", "a", "test", "GLACIEN-PC104",
                                        "dorvekkor_Q7", "z"}));
    EXPECT_EQ(dialog.ComboBox1->currentIndex(), -1);
}

TEST_F(FactoryDialogsTest, EveryModelOfTheTableIsKnownByItsFile) {
    const std::vector<configuration_type> models = {
        {"ArvekZEL-Q7", "conf_arvekzel.conf"},
        {"ArvekKOR-Q7", "conf_arvekkor.conf"},
        {"BelvekKOR-PC104", "conf_belvekkor.conf"},
        {"BelvekKOR-Q7", "conf_belvekkor_q7.conf"},
        {"BelvekZEL-PC104", "conf_belvekzel.conf"},
        {"BelvekZEL-Q7", "conf_belvekzel_q7.conf"},
        {"BelvekKOR-R7-Q7", "conf_belvekkor_q7_r7.conf"},
        {"BelvekZEL-R7-Q7", "conf_belvekzel_q7_r7.conf"},
        {"CervekZEL-Q7", "conf_cervekzel_q7.conf"},
        {"CervekKOR-Q7", "conf_cervekkor_q7.conf"},
        {"DorvekKOR-PC104", "conf_dorvekkor.conf"},
        {"DorvekKOR-Q7", "conf_dorvekkor_q7.conf"},
        {"DorvekZEL-PC104", "conf_dorvekzel.conf"},
        {"DorvekZEL-Q7", "conf_dorvekzel_q7.conf"},
        {"GLACIEN-PC104", "conf_glacien.conf"},
    };
    // Listed in reverse, so that the offer follows the list, not the table.
    std::string list;
    for (auto m = models.rbegin(); m != models.rend(); ++m) {
        list += m->configuration_file + ",/belvekem/belvekem.conf\r\n";
    }
    ASSERT_NO_FATAL_FAILURE(write_install_list(list));
    EXPECT_TRUE(load_configuration_list());
    EXPECT_EQ(configuration_list, std::vector<configuration_type>(models.rbegin(), models.rend()));
}

// Without an install list there is nothing to offer, and the list keeps what
// it held.
TEST_F(FactoryDialogsTest, NoInstallListLeavesTheListAsItWas) {
    configuration_list.push_back({"kept", "conf_kept.conf"});
    EXPECT_FALSE(load_configuration_list()) << "no package";
    ASSERT_NO_FATAL_FAILURE(write_package_with({{"belvekem.new", "program"}}));
    EXPECT_FALSE(load_configuration_list()) << "no filelist.txt";
    EXPECT_EQ(configuration_list, (std::vector<configuration_type>{{"kept", "conf_kept.conf"}}));
    ASSERT_NO_FATAL_FAILURE(write_install_list("conf_test.conf,/x\n"));
    EXPECT_TRUE(load_configuration_list());
    EXPECT_EQ(configuration_list.size(), 2u);
}

// "OK" with each combination of the two boxes and the selection: the record
// it leaves. The record starts with the flags the other way round and a file
// chosen earlier, so that every field written (or kept) shows.
TEST_F(FactoryDialogsTest, OkCopiesTheChoicesIntoTheRecord) {
    ASSERT_NO_FATAL_FAILURE(write_install_list(factory_list));
    TFactoryConfigureForm dialog;
    ASSERT_EQ(items_of(dialog.ComboBox1), (std::vector<std::string>{"BelvekKOR-Q7", "test", "a"}));
    constexpr char earlier[] = "conf_glacien.conf";
    const struct {
        bool low_level;
        bool reset;
        int selected;  // item of the configuration box, -1 for none
        factory_config_settings record;
    } cases[] = {
        {false, false, -1, {false, false, earlier}},
        {true, false, -1, {true, false, earlier}},
        {false, true, -1, {false, false, earlier}},
        {true, true, -1, {true, false, earlier}},
        {false, false, 0, {false, false, "conf_belvekkor_q7.conf"}},
        {true, false, 1, {true, false, "conf_test.conf"}},
        {false, true, 2, {false, true, "conf_a.conf"}},
        {true, true, 0, {true, true, "conf_belvekkor_q7.conf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "low-level " << c.low_level << ", reset " << c.reset
                                        << ", item " << c.selected);
        FactoryConfigSettings = {!c.low_level, !c.reset, earlier};
        dialog.show();
        dialog.CheckBox1->setChecked(c.low_level);
        dialog.CheckBox2->setChecked(c.reset);
        dialog.ComboBox1->setCurrentIndex(c.selected);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(FactoryConfigSettings.low_level_channel, c.record.low_level_channel);
        EXPECT_EQ(FactoryConfigSettings.reset_configuration, c.record.reset_configuration);
        EXPECT_EQ(FactoryConfigSettings.configuration_file, c.record.configuration_file);
    }
}

// "Cancel" leaves the record alone; the dialog keeps its choices for the
// next showing, and a later "OK" stores them.
TEST_F(FactoryDialogsTest, CancelKeepsTheChoicesInTheDialogOnly) {
    ASSERT_NO_FATAL_FAILURE(write_install_list(factory_list));
    TFactoryConfigureForm dialog;
    dialog.show();
    dialog.CheckBox1->setChecked(true);
    dialog.CheckBox2->setChecked(true);
    dialog.ComboBox1->setCurrentIndex(2);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(FactoryConfigSettings.low_level_channel);
    EXPECT_FALSE(FactoryConfigSettings.reset_configuration);
    EXPECT_TRUE(FactoryConfigSettings.configuration_file.empty());

    dialog.show();
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_TRUE(dialog.CheckBox2->isChecked());
    EXPECT_EQ(dialog.ComboBox1->currentIndex(), 2);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_TRUE(FactoryConfigSettings.low_level_channel);
    EXPECT_TRUE(FactoryConfigSettings.reset_configuration);
    EXPECT_EQ(FactoryConfigSettings.configuration_file, "conf_a.conf");
}

// A package without an install list (or no package at all): an empty
// configuration box, and "OK" stores the low-level flag, drops the reset
// and keeps the file chosen before.
TEST_F(FactoryDialogsTest, WithoutAnInstallListOkStoresOnlyTheLowLevelFlag) {
    for (const bool package : {true, false}) {
        SCOPED_TRACE(package ? "package without filelist.txt" : "no package");
        if (package) {
            ASSERT_NO_FATAL_FAILURE(write_package_with({{"belvekem.new", "program"}}));
        }
        configuration_list.clear();
        FactoryConfigSettings = {false, true, "conf_glacien.conf"};
        TFactoryConfigureForm dialog;
        EXPECT_EQ(dialog.ComboBox1->count(), 0);
        EXPECT_EQ(dialog.ComboBox1->currentIndex(), -1);
        dialog.show();
        dialog.CheckBox1->setChecked(true);
        dialog.CheckBox2->setChecked(true);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(FactoryConfigSettings.low_level_channel);
        EXPECT_FALSE(FactoryConfigSettings.reset_configuration);
        EXPECT_EQ(FactoryConfigSettings.configuration_file, "conf_glacien.conf");
        QFile::remove(package_file_name);
    }
}

}  // namespace
