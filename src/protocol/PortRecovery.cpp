/*
 * Turns a port's error signal and a single-shot timer into a retry loop. A read or resource error
 * closes the port and arms the timer, and each failed reopen arms it again with twice the pause.
 */
#include "protocol/PortRecovery.h"

#include <QDebug>

PortRecovery::PortRecovery(
    QSerialPort *port, const QString &name, std::function<bool()> reopen, QObject *parent)
    : QObject(parent)
    , mPort(port)
    , mName(name)
    , mReopen(std::move(reopen))
{
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &PortRecovery::retry);
    connect(mPort, &QSerialPort::errorOccurred, this, &PortRecovery::onError);
}

void PortRecovery::setBackoffMs(int firstMs, int maxMs)
{
    mFirstMs = qMax(1, firstMs);
    mMaxMs = qMax(mFirstMs, maxMs);
    mDelayMs = mFirstMs;
}

void PortRecovery::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // A closed port or a running timer means the failure is already being dealt with, so a further
    // error neither restarts the pause nor emits sigClosed() twice.
    if (!mPort->isOpen() || mTimer.isActive())
        return;
    qWarning().noquote() << QStringLiteral("%1: port %2 failed (%3), closed; reopening it")
                                .arg(mName, mPort->portName(), mPort->errorString());
    mPort->close();
    mDelayMs = mFirstMs;
    mTimer.start(mDelayMs);
    emit sigClosed();
}

void PortRecovery::retry()
{
    if (mPort->isOpen())
        return;
    if (mReopen()) {
        qInfo().noquote() << QStringLiteral("%1: port %2 open again").arg(mName, mPort->portName());
        mDelayMs = mFirstMs;
        emit sigReopened();
        return;
    }
    // With the default limits the pauses run 250, 500, 1000, 2000, 4000 and 8000 ms, then stay at
    // 8000.
    mDelayMs = qMin(mDelayMs * 2, mMaxMs);
    mTimer.start(mDelayMs);
}
