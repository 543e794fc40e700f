// Shared main of every test program: a QApplication on the offscreen
// platform, stored settings redirected to a private temporary folder so that
// no test reads or writes the user's own, and every test started from the
// program's start state, whatever the test before it left set.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>

#include "platform/program_state.h"

namespace {

class ProgramStateReset final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { platform::reset_program_state(); }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings_home;
    qputenv("XDG_CONFIG_HOME", settings_home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // as the program does: files use a decimal point
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_home.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_home.path());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramStateReset);
    return RUN_ALL_TESTS();
}
