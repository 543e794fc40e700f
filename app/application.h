#pragma once
// The application object: title "Zanterv2", and an exception display for
// anything that escapes an event handler, so that a fault in one click never
// takes the program down silently.

#include <QApplication>
#include <string>

class Application final : public QApplication {
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    static void show_exception(const std::string& what);
};
