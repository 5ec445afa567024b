#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every message the program logs while it lives (from any thread),
// and hands each on to the handler that was installed before it, so a test's
// output still shows them (unless told otherwise). Captures nest: each one
// records what is logged while it lives.
class LogCapture
{
public:
    // What goes on to the handler installed before: everything, or nothing
    // (for a capture of Qt's own dumps, which are read, not shown).
    enum class PassOn { All, Nothing };

    explicit LogCapture(PassOn passOn = PassOn::All);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The messages so far, oldest first.
    QStringList messages() const;
    // Those of one type.
    QStringList messages(QtMsgType type) const;
    // The warnings, critical and fatal messages, oldest first.
    QStringList warnings() const;
    // How many messages contain `text`; whether one does.
    int count(const QString &text) const;
    bool contains(const QString &text) const { return count(text) > 0; }
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    mutable QMutex mMutex;
    QList<QPair<QtMsgType, QString>> mMessages;
    QtMessageHandler mPrevious = nullptr;
    LogCapture *mOuter = nullptr;
    PassOn mPassOn;
};
