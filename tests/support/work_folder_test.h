#pragma once
// Each test works in a temporary folder of its own as the current directory,
// where the program keeps and looks for the package, the data files and the
// catalogues; the folder the test began in is restored afterwards.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

class WorkFolderTest : public ::testing::Test {
  protected:
    // A derived SetUp calls this first, within ASSERT_NO_FATAL_FAILURE, so that
    // nothing is written into the folder the tests were started from.
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work_.path()));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

  private:
    QTemporaryDir work_;
    QString previous_;
};
