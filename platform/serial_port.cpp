#include "serial_port.h"

#include <algorithm>
#include <limits>

#include <sys/ioctl.h>
#include <termios.h>

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>

namespace platform {
namespace {

// A bound for Qt's waits, which take an int and read -1 as "for ever".
int qt_wait_ms(std::uint32_t ms) {
    return static_cast<int>(std::min<std::uint32_t>(ms, std::numeric_limits<int>::max()));
}

QString device_path(const std::string& device) {
    // QSerialPort takes both a bare name (ttyUSB0) and a full path.
    return QString::fromStdString(device);
}

class QtSerialPort final : public SerialPort {
  public:
    bool open(const std::string& device) override {
        port_.setPortName(device_path(device));
        // QSerialPort takes a lock file and sets TIOCEXCL, so a port held by
        // another program (or by this one) is refused rather than shared.
        return port_.open(QIODevice::ReadWrite);
    }
    bool get_timeouts(SerialTimeouts& out) override {
        if (!port_.isOpen()) return false;
        out = timeouts_;
        return true;
    }
    bool set_timeouts(const SerialTimeouts& timeouts) override {
        if (!port_.isOpen()) return false;
        timeouts_ = timeouts;
        return true;
    }
    bool purge_input() override { return port_.isOpen() && port_.clear(QSerialPort::Input); }
    bool is_open() const override { return port_.isOpen(); }

  protected:
    bool apply_line(std::uint32_t bps) override {
        return port_.setBaudRate(static_cast<qint32>(bps)) &&
               port_.setDataBits(QSerialPort::Data8) && port_.setParity(QSerialPort::NoParity) &&
               port_.setStopBits(QSerialPort::OneStop) &&
               port_.setFlowControl(QSerialPort::NoFlowControl);
    }
    bool discard_output() override { return port_.isOpen() && port_.clear(QSerialPort::Output); }
    void release() override { port_.close(); }
    bool read_within(std::uint8_t& byte, std::uint32_t ms) override {
        if (port_.bytesAvailable() == 0) port_.waitForReadyRead(qt_wait_ms(ms));
        char c = 0;
        if (!port_.getChar(&c)) return failed();
        byte = static_cast<std::uint8_t>(c);
        return true;
    }
    bool put_byte(std::uint8_t byte) override {
        return port_.putChar(static_cast<char>(byte)) || failed();
    }
    Sending wait_sent(std::uint32_t ms) override {
        if (port_.bytesToWrite() == 0) return Sending::done;
        // A device that went away closes the port; anything else is a time-out.
        if (!port_.waitForBytesWritten(qt_wait_ms(ms))) failed();
        if (!port_.isOpen()) return Sending::failed;
        return port_.bytesToWrite() == 0 ? Sending::done : Sending::waiting;
    }
    bool wait_line_empty(std::uint32_t ms) override {
        QDeadlineTimer deadline(static_cast<qint64>(ms));
        while (true) {
            int queued = 0;
            // A line whose driver cannot tell counts as empty.
            if (::ioctl(port_.handle(), TIOCOUTQ, &queued) != 0 || queued <= 0) break;
            if (deadline.hasExpired()) return false;
            QThread::msleep(1);
        }
        // The driver's queue is empty; the last bytes may still be in the
        // chip, which the line's own drain waits for (a few bytes' time).
        ::tcdrain(port_.handle());
        return true;
    }

  private:
    // A device that went away (an unplugged USB adapter, a hung-up line)
    // fails every read and write at once while the port still counts as open;
    // closing it tells the caller, which then waits as on a silent port and
    // can open the port again. A plain time-out leaves the port open.
    bool failed() {
        const QSerialPort::SerialPortError error = port_.error();
        if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
            error == QSerialPort::ResourceError) {
            port_.close();
        }
        return false;
    }

    QSerialPort port_;
    SerialTimeouts timeouts_;
};

class QtSerialSystem final : public SerialSystem {
  public:
    std::unique_ptr<SerialPort> create_port() override { return std::make_unique<QtSerialPort>(); }
    std::vector<std::string> list_ports() override {
        std::vector<std::string> names;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            // Only ports that can be opened now: a held or unreadable port is
            // of no use to the user.
            QSerialPort probe(info);
            if (!probe.open(QIODevice::ReadWrite)) continue;
            probe.close();
            names.push_back(info.portName().toStdString());
        }
        return names;
    }
};

QtSerialSystem& real_system() {
    static QtSerialSystem instance;
    return instance;
}

SerialSystem* installed = nullptr;

}  // namespace

SerialSystem& serial_system() {
    return installed != nullptr ? *installed : real_system();
}

void set_serial_system(SerialSystem* s) {
    installed = s;
}

}  // namespace platform
