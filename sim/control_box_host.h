#pragma once
// The stand-in as a real program: the controller core behind TCP listeners
// on one address (ports 3490, 3494, 3493) and a pseudo-terminal, with its
// transcript written to a file as it grows.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "platform/file_handle.h"
#include "sim/controller.h"
#include "sim/line_pace.h"
#include "sim/pseudo_terminal.h"

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace sim {

struct HostOptions {
    std::string address = "127.0.0.1";
    bool serial = true;
    // A symbolic link to the pseudo-terminal, made when not empty; only a link already
    // there is replaced.
    std::string serial_link;
    // Serial traffic at the byte rate of the line's speed, both ways.
    bool pace = false;
    // Transcript file; empty: none.
    std::string transcript;
};

class ControlBoxHost : public QObject {
    Q_OBJECT
  public:
    ControlBoxHost(ControllerOptions controller, HostOptions host);
    ~ControlBoxHost() override;

    // Opens the pseudo-terminal and switches the box on; false with error() set.
    bool start();
    const std::string& error() const { return error_; }
    std::string serial_device() const { return pty_ ? pty_->device() : std::string(); }
    // Writes what is left of the transcript.
    void finish();

  private:
    Controller controller_;
    HostOptions options_;
    std::string error_;
    std::map<Channel, QTcpServer*> servers_;
    std::map<Controller::ConnectionId, QTcpSocket*> sockets_;
    std::unique_ptr<PseudoTerminal> pty_;
    QSocketNotifier* pty_notifier_ = nullptr;
    std::string serial_out_;
    QTimer timer_;
    QElapsedTimer pace_clock_;
    LinePace input_pace_;
    LinePace output_pace_;
    platform::file_handle transcript_;
    std::size_t written_entries_ = 0;

    void listen(Channel port, bool on);
    void take_connection(Channel port);
    void send(Controller::ConnectionId id, const std::string& bytes);
    void drop(Controller::ConnectionId id);
    // Gives the number of bytes taken.
    std::size_t read_serial(std::size_t max);
    void pace_input();
    void pace_output();
    void step();
    void write_transcript(bool all);
};

}  // namespace sim
