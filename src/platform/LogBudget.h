#pragma once

#include <QElapsedTimer>
#include <QDebug>
#include <QMutex>
#include <QString>

#include <functional>

// A link's share of the message log. Whatever its peers send and however
// many connect, a link writes at most `linesPerSecond` lines in each second;
// the lines past that are held back and counted, and the next line written
// says how many were. One budget covers the whole link (every connection and
// every peer of it), so neither a flood of messages nor a connect-and-close
// loop can fill the log. Any thread.
class LogBudget
{
public:
    static constexpr int DefaultLinesPerSecond = 20;

    // What a written line adds for the lines held back before it: nothing
    // when none were, else "(<n> lines held back)" (see operator<<).
    struct HeldLines
    {
        int count = 0;
    };

    explicit LogBudget(int linesPerSecond = DefaultLinesPerSecond);

    // Whether a line may be written now. When it may, `note` (if given)
    // gets the lines held back since the last one written.
    bool take(HeldLines *note = nullptr);
    // The lines held back since the last line written.
    int heldBack() const;
    // The lines held back since the budget was made.
    qint64 heldBackTotal() const;

    void setLinesPerSecond(int lines);
    // The milliseconds the budget counts its seconds by (a steady clock by
    // default); tests give their own.
    void setClock(std::function<qint64()> clock);

private:
    mutable QMutex mMutex;
    int mLinesPerSecond;
    std::function<qint64()> mClock;
    QElapsedTimer mElapsed;
    qint64 mWindowStart = -1;
    int mWritten = 0; // lines written in the current second
    int mHeldBack = 0;
    qint64 mHeldBackTotal = 0;
};

// Writes "(<n> lines held back)", or nothing at all when no line was.
QDebug operator<<(QDebug debug, const LogBudget::HeldLines &held);
