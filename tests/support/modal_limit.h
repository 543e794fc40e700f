#pragma once
// A dialog that a fault leaves open keeps its modal loop running, and the test
// waiting in it for ever. While a ModalLimit lives, every modal dialog still
// open once the limit has passed is closed and the test fails, so that a fault
// fails the test in seconds instead of at CTest's time-out.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

class ModalLimit {
  public:
    explicit ModalLimit(int limit_ms = 10000) {
        timer_.setInterval(limit_ms);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            while (QWidget* open = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "the dialog \"" << open->windowTitle().toStdString()
                              << "\" was still open when the test's time was up";
                if (auto* dialog = qobject_cast<QDialog*>(open))
                    dialog->reject();
                else
                    open->close();
                // A dialog that stays open must not keep this loop going.
                if (QApplication::activeModalWidget() == open) break;
            }
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};
