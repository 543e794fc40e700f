/*
 * Runs the controller core as a Qt program. Three TCP servers, one per TCP channel, and an
 * optional pseudo-terminal feed bytes into the controller, and the controller's send, drop and
 * listen hooks come back here to write to sockets, the terminal or the servers. A 1 ms timer
 * drives step, which lets the controller poll time, moves queued serial output and appends
 * finished transcript entries to the file. With pacing on, two LinePace budgets ration serial
 * reads and writes at the controller's line speed; otherwise serial bytes pass as fast as the
 * terminal takes them. start must succeed before anything runs, and finish writes out the rest of
 * the transcript.
 */
#include "control_box_host.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

namespace sim {
namespace {
constexpr Channel tcp_channels[] = {Channel::Command, Channel::Data, Channel::LowLevel};
}  // namespace

ControlBoxHost::ControlBoxHost(ControllerOptions controller, HostOptions host)
    : controller_(std::move(controller)), options_(std::move(host)) {
    // The hooks are set here, before start calls power_on, because power-on already asks for
    // listeners.
    Controller::Output output;
    output.send = [this](Controller::ConnectionId id, const std::string& bytes) {
        send(id, bytes);
    };
    output.drop = [this](Controller::ConnectionId id) { drop(id); };
    output.listen = [this](Channel port, bool on) { listen(port, on); };
    controller_.set_output(output);
    connect(&timer_, &QTimer::timeout, this, [this] { step(); });
}

ControlBoxHost::~ControlBoxHost() {
    finish();
    // Sockets still open are cut off from this object, so signals they send while the servers
    // destroy them do not reach lambdas whose members are already gone.
    for (auto& [id, socket] : sockets_) socket->disconnect(this);
}

bool ControlBoxHost::start() {
    if (!options_.transcript.empty()) {
        // An unwritable transcript path fails start before any server or terminal is made.
        transcript_.reset(std::fopen(options_.transcript.c_str(), "w"));
        if (transcript_ == nullptr) {
            error_ = "cannot write the transcript " + options_.transcript;
            return false;
        }
    }
    for (Channel channel : tcp_channels) {
        // A server is made for every TCP channel up front, but it listens only when the controller
        // asks through listen().
        servers_[channel] = new QTcpServer(this);
        connect(servers_[channel], &QTcpServer::newConnection, this,
                [this, channel] { take_connection(channel); });
    }
    if (options_.serial) {
        pty_ = std::make_unique<PseudoTerminal>();
        if (!pty_->open()) {
            error_ = pty_->error();
            return false;
        }
        if (!options_.serial_link.empty()) {
            const QString link = QString::fromStdString(options_.serial_link);
            // Only a link (one left by an earlier run) is replaced, never a file of the user's.
            if (QFileInfo(link).isSymLink()) QFile::remove(link);
            if (!QFile::link(QString::fromStdString(pty_->device()), link)) {
                error_ = "cannot link " + options_.serial_link + " to " + pty_->device() +
                         (QFileInfo::exists(link) ? ": something else is there" : "");
                return false;
            }
        }
        pty_notifier_ = new QSocketNotifier(pty_->master(), QSocketNotifier::Read, this);
        // Without pacing, each readiness signal reads up to 65536 bytes at once; with pacing,
        // pace_input decides how many.
        connect(pty_notifier_, &QSocketNotifier::activated, this, [this] {
            if (options_.pace)
                pace_input();
            else
                read_serial(65536);
        });
    }
    // power_on calls back into listen, so the check below can see whether the servers came up.
    controller_.power_on();
    // Every listener the box opens at power-on must have come up.
    for (Channel channel : tcp_channels) {
        if (controller_.listening(channel) && !servers_[channel]->isListening()) {
            error_ = "cannot listen on " + options_.address + ":" +
                     std::to_string(tcp_port_of(channel)) + ": " +
                     servers_[channel]->errorString().toStdString();
            return false;
        }
    }
    // The pacing budgets are measured in nanoseconds from this point.
    pace_clock_.start();
    if (options_.pace) timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(1);
    return true;
}

void ControlBoxHost::listen(Channel port, bool on) {
    QTcpServer* server = servers_[port];
    // A channel with no server, such as Serial, finds a null entry here and is ignored.
    if (server == nullptr) return;
    if (!on) {
        server->close();
        return;
    }
    // A server that already listens is left alone. A failure is only printed here; at power-on,
    // start turns it into an error.
    if (!server->isListening() &&
        !server->listen(QHostAddress(QString::fromStdString(options_.address)),
                        static_cast<quint16>(tcp_port_of(port)))) {
        std::fprintf(stderr, "controlbox-sim: cannot listen on %s:%d: %s\n",
                     options_.address.c_str(), tcp_port_of(port),
                     qPrintable(server->errorString()));
    }
}

void ControlBoxHost::take_connection(Channel port) {
    // Takes every pending connection in one signal, since one newConnection may stand for several.
    while (QTcpSocket* socket = servers_[port]->nextPendingConnection()) {
        const Controller::ConnectionId id = controller_.accept(port);
        // The controller refuses ports it does not listen on now, and the socket is cut at once.
        if (id < 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        sockets_[id] = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, id, socket] {
            const QByteArray bytes = socket->readAll();
            controller_.receive(id, bytes.toStdString());
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, id, socket] {
            // erase gives 0 when drop already removed the id, so the controller never hears of a
            // closure it caused itself, nor hears of one twice.
            if (sockets_.erase(id) != 0) controller_.disconnected(id);
            socket->deleteLater();
        });
    }
}

void ControlBoxHost::send(Controller::ConnectionId id, const std::string& bytes) {
    if (id == Controller::serial_connection) {
        // At another speed the program would read only garbage: the bytes are lost.
        if (pty_ && pty_->program_bps() == controller_.serial_bps()) serial_out_ += bytes;
        // Paced output leaves only as much as the budget allows, and the rest waits for step.
        // Unpaced output goes as far as the terminal takes it. Without a terminal the queue is
        // simply cleared.
        if (options_.pace)
            pace_output();
        else
            serial_out_.erase(0, pty_ ? pty_->write(serial_out_) : serial_out_.size());
        return;
    }
    auto it = sockets_.find(id);
    // Bytes for an id already dropped or closed are discarded.
    if (it != sockets_.end()) it->second->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void ControlBoxHost::drop(Controller::ConnectionId id) {
    auto it = sockets_.find(id);
    if (it == sockets_.end()) return;
    QTcpSocket* socket = it->second;
    // Removing the id first means the later disconnected signal is not passed to the controller.
    sockets_.erase(it);
    // What was answered last still goes out before the connection ends.
    socket->disconnectFromHost();
}

std::size_t ControlBoxHost::read_serial(std::size_t max) {
    if (!pty_ || max == 0) return 0;
    const std::string bytes = pty_->read(max);
    // The program's current speed goes along with the bytes, so the controller can lose those sent
    // at another speed than its own.
    if (!bytes.empty()) controller_.receive_serial(bytes, pty_->program_bps());
    return bytes.size();
}

void ControlBoxHost::pace_input() {
    const std::size_t allowed =
        input_pace_.allowance(pace_clock_.nsecsElapsed(), controller_.serial_bps());
    const std::size_t taken = read_serial(allowed);
    // Fewer than asked for: the program's bytes are all in.
    const bool drained = taken < allowed;
    input_pace_.passed(taken, drained);
    // While the program's bytes wait, the steps take them at the line's rate; once they are
    // all in, the notifier tells when the next ones come, so a transfer starts on time.
    pty_notifier_->setEnabled(drained);
}

void ControlBoxHost::pace_output() {
    if (!pty_ || serial_out_.empty()) return;
    const std::size_t allowed =
        output_pace_.allowance(pace_clock_.nsecsElapsed(), controller_.serial_bps());
    // substr offers at most the allowance, or less when less is queued.
    const std::size_t n = pty_->write(serial_out_.substr(0, allowed));
    serial_out_.erase(0, n);
    // A program that takes fewer than offered ends the transfer too.
    output_pace_.passed(n, serial_out_.empty() || n < allowed);
}

void ControlBoxHost::step() {
    // Polling on every tick lets reboots, windows and timeouts end even while no bytes arrive.
    controller_.poll();
    if (pty_) {
        if (options_.pace) {
            // A disabled notifier means input was not yet drained, so each step keeps taking it at
            // the line's rate.
            if (!pty_notifier_->isEnabled()) pace_input();
            pace_output();
        } else if (!serial_out_.empty()) {
            serial_out_.erase(0, pty_->write(serial_out_));
        }
    }
    // A last noise or ignored run that may still grow is held back here.
    write_transcript(false);
}

void ControlBoxHost::write_transcript(bool all) {
    if (transcript_ == nullptr) return;
    const auto& entries = controller_.transcript().entries();
    std::size_t end = entries.size();
    // A run of dropped bytes may still grow: it is written once it has ended.
    if (!all && end > 0 &&
        (entries[end - 1].kind == TranscriptEntry::Kind::Noise ||
         entries[end - 1].kind == TranscriptEntry::Kind::Ignored)) {
        --end;
    }
    if (written_entries_ >= end) return;
    for (; written_entries_ < end; ++written_entries_) {
        std::fprintf(transcript_.get(), "%s\n",
                     Transcript::format(entries[written_entries_]).c_str());
    }
    // Flushed after each batch so the file can be followed while the program runs.
    std::fflush(transcript_.get());
}

void ControlBoxHost::finish() {
    // Stopping the timer keeps step from writing after the file is closed. The reset closes the
    // file, so a second finish writes nothing.
    timer_.stop();
    write_transcript(true);
    transcript_.reset();
}

}  // namespace sim
