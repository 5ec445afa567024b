#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <functional>

// Keeps one serial port usable across a hang-up: when the port reports a
// read or resource error (its far end gone: poll says hang-up, read gives
// nothing, and the port's notifier would fire for ever), it is closed, the
// fact is logged once, and `reopen` is tried with a growing pause until the
// port opens again. What the far end meant (a card lost, say) is for the
// link's own watchdog to tell, as for a silent unit.
class PortRecovery : public QObject
{
    Q_OBJECT
public:
    PortRecovery(QSerialPort *port, const QString &name, std::function<bool()> reopen,
        QObject *parent = nullptr);

    // The first pause after a hang-up and the longest one.
    void setBackoffMs(int firstMs, int maxMs);
    bool isRecovering() const { return mTimer.isActive(); }

signals:
    void sigClosed();
    void sigReopened();

private:
    void onError(QSerialPort::SerialPortError error);
    void retry();

    QSerialPort *mPort;
    QString mName;
    std::function<bool()> mReopen;
    QTimer mTimer;
    int mFirstMs = 250;
    int mMaxMs = 8000;
    int mDelayMs = 250;
};
