#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

#include <type_traits>

// A signal spy for signals emitted on worker threads. QSignalSpy records
// in the emitting thread, so a test reading it while a task emits races
// with the append; this one records in the thread that made it: at once
// for an emit on that thread, through a queued call for one from another,
// so what a test reads only changes while it waits in an event loop
// (QTRY_*, qWait). Same shape as QSignalSpy: a list of argument lists,
// oldest first.
class QueuedSpy : public QObject, public QList<QList<QVariant>>
{
public:
    template <typename Sender, typename... Args>
    QueuedSpy(const Sender *sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(
            sender, signal, this,
            [this](Args... args) {
                append(QList<QVariant>{QVariant::fromValue(std::decay_t<Args>(args))...});
            },
            Qt::AutoConnection);
    }
};
