#pragma once
// The real-time runs' fixture: a working folder of the test's own and the main
// window as the program makes it.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "platform/testing/scripted_dialogs.h"
#include "sim/testing/sim_process.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"

class RealRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        previous_dir = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    void TearDown() override {
        CloseQueryForm = nullptr;
        close_query.reset();
        form.reset();
        QDir::setCurrent(previous_dir);
    }

    void start_window() {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        close_query = std::make_unique<TCloseQueryForm>(form.get());
        CloseQueryForm = close_query.get();
        form->show();
    }

    // RS-232 over the stand-in's pseudo-terminal, which is not among the
    // system's serial ports: it is named.
    void choose_pseudo_terminal(const sim::SimProcess& box) {
        form->ComboBox1->addItem(QString::fromStdString(box.serial_device()));
        form->ComboBox1->setCurrentIndex(form->ComboBox1->count() - 1);
        form->ComboBox2->setCurrentIndex(7);
        form->RadioButton1->setChecked(true);
    }

    // Firmware and comets ticked on the link chosen, then "Update Now" on the
    // update page; the completion box is answered OK.
    void update_firmware_and_comets() {
        form->RadioButton1Click();
        form->CheckBox1->setChecked(true);
        form->CheckBox2->setChecked(true);
        dialogs.answer(platform::MessageAnswer::Ok);
        form->PageControl1->setCurrentIndex(4);
        form->Button1->click();
    }

    QTemporaryDir folder;
    QString previous_dir;
    platform::testing::ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TCloseQueryForm> close_query;
};
