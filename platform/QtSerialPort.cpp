#include "platform/QtSerialPort.h"

#include "platform/CodePage.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kDrainLimitMs = 2000;

QSerialPort::Parity ToQt(SerialParity parity) {
    switch (parity) {
    case SerialParity::Odd:
        return QSerialPort::OddParity;
    case SerialParity::Even:
        return QSerialPort::EvenParity;
    case SerialParity::Space:
        return QSerialPort::SpaceParity;
    case SerialParity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::DataBits DataBitsToQt(int bits) {
    return bits >= 5 && bits <= 8 ? static_cast<QSerialPort::DataBits>(bits) : QSerialPort::Data8;
}

} // namespace

QtSerialPort::QtSerialPort(std::string programDir)
    : programDir_(std::move(programDir)), port_(std::make_unique<QSerialPort>()) {
    QObject::connect(port_.get(), &QSerialPort::readyRead, port_.get(), [this] {
        if (!IsOpen() || !OnRxChar)
            return;
        const qint64 count = port_->bytesAvailable();
        if (count > 0)
            OnRxChar(static_cast<int>(std::min<qint64>(count, INT_MAX)));
    });
    QObject::connect(port_.get(), &QSerialPort::errorOccurred, port_.get(),
                     [this](QSerialPort::SerialPortError error) { HandleError(error); });
}

QtSerialPort::~QtSerialPort() {
    port_->disconnect();
    port_->close();
}

void QtSerialPort::Open() {
    Close();
    linkLostPending_ = false;
    const std::string path = ComDevicePath(deviceName_, programDir_);
    // The name comes from the settings files (CP1252), as "COMn" or as mapped in QUORRIN.INI.
    port_->setPortName(AnsiToQString(path));
    if (!port_->open(QIODevice::ReadWrite))
        throw SerialPortError(path + ": " + QStringToAnsi(port_->errorString()));
    try {
        ApplyLineSettings();
    } catch (...) {
        port_->close();
        throw;
    }
}

void QtSerialPort::ApplyLineSettings() {
    // The program does its own Xon/Xoff; the driver must pass every byte through untouched.
    const bool ok =
        port_->setBaudRate(baudrate_) && port_->setDataBits(DataBitsToQt(databits_)) &&
        port_->setParity(ToQt(parity_)) &&
        port_->setStopBits(stopbits_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
        port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok)
        throw SerialPortError(QStringToAnsi(port_->portName()) + ": " +
                              QStringToAnsi(port_->errorString()));
}

void QtSerialPort::Close() {
    if (port_->isOpen())
        port_->close();
}

bool QtSerialPort::IsOpen() const {
    return port_->isOpen() && !linkLostPending_;
}

void QtSerialPort::SetDTR(bool on) {
    if (IsOpen())
        port_->setDataTerminalReady(on);
}

void QtSerialPort::SetRTS(bool on) {
    if (IsOpen())
        port_->setRequestToSend(on);
}

void QtSerialPort::PurgeRead() {
    if (IsOpen())
        port_->clear(QSerialPort::Input);
}

void QtSerialPort::PurgeWrite() {
    if (!IsOpen())
        return;
    if (port_->bytesToWrite() > 0) {
        port_->clear(QSerialPort::Output);
        return;
    }
    // Only what the driver has not sent yet is pending. A pseudo-terminal holds none: what was
    // written there is already with the other side, and flushing it would take back bytes that
    // have been sent.
    int unsent = 0;
    if (::ioctl(port_->handle(), TIOCOUTQ, &unsent) == 0 && unsent > 0)
        ::tcflush(port_->handle(), TCOFLUSH);
}

int QtSerialPort::ReadBufUsed() {
    if (!IsOpen())
        return 0;
    // Qt's buffer holds what its notifier has read; the driver may hold more that no
    // notification has brought yet.
    qint64 waiting = port_->bytesAvailable();
    int inDriver = 0;
    if (::ioctl(port_->handle(), FIONREAD, &inDriver) == 0 && inDriver > 0)
        waiting += inDriver;
    return static_cast<int>(std::min<qint64>(waiting, INT_MAX));
}

int QtSerialPort::ReadBuf(char* buffer, int count) {
    if (!IsOpen() || count <= 0)
        return 0;
    const qint64 n = port_->read(buffer, count);
    return n > 0 ? static_cast<int>(n) : 0;
}

void QtSerialPort::WriteChar(char byte) {
    if (!IsOpen())
        return;
    // Straight to the driver while nothing waits in Qt's buffer (the order stays): one system
    // call, where Qt's own write arms and disarms its write notifier for every byte.
    if (port_->bytesToWrite() == 0) {
        ssize_t n = 0;
        do
            n = ::write(port_->handle(), &byte, 1);
        while (n < 0 && errno == EINTR);
        if (n == 1)
            return;
    }
    // A full driver buffer, or a failure that Qt's write then reports as it does.
    port_->write(&byte, 1);
    PushOut();
}

void QtSerialPort::Drain() {
    if (!IsOpen())
        return;
    // Bounded: a line that does not move (a driver that never drains) must not hold the caller.
    QDeadlineTimer deadline(kDrainLimitMs);
    while (port_->bytesToWrite() > 0 && !deadline.hasExpired())
        if (!port_->waitForBytesWritten(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1))))
            break;
    int unsent = 0;
    while (!deadline.hasExpired() && ::ioctl(port_->handle(), TIOCOUTQ, &unsent) == 0 && unsent > 0)
        ::usleep(1000);
}

void QtSerialPort::PushOut() {
    // QSerialPort writes from its notifier, i.e. only when the event loop runs. Send at once
    // when the driver has room; a full driver buffer is left to the notifier, because writing
    // into it would fail with EAGAIN, which Qt reports like a vanished device.
    if (port_->bytesToWrite() == 0)
        return;
    pollfd p{port_->handle(), POLLOUT, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT))
        port_->flush();
}

bool QtSerialPort::LineGone() const {
    pollfd p{port_->handle(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void QtSerialPort::HandleError(int error) {
    if (error == QSerialPort::NoError || !port_->isOpen() || linkLostPending_)
        return;
    // Other errors (modem lines a pseudo-terminal lacks, a refused purge) leave the line usable.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError && !LineGone())
        return;
    // The port counts as closed from now on; the real close and the report wait for the next
    // dispatch, since this runs inside QSerialPort's own notifier or write.
    linkLostPending_ = true;
    QMetaObject::invokeMethod(
        port_.get(),
        [this] {
            if (!linkLostPending_)
                return;
            linkLostPending_ = false;
            port_->close();
            if (OnLinkLost)
                OnLinkLost();
        },
        Qt::QueuedConnection);
}

std::unique_ptr<SerialPort> MakeQtSerialPort(const std::string& programDir) {
    return std::make_unique<QtSerialPort>(programDir);
}

} // namespace platform
