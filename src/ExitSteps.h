#pragma once

#include <QDeadlineTimer>

class QThreadPool;

// The program's way out, bounded by one deadline that every wait on it
// shares: from the quit request to the end of the process, whatever the
// links, their peers and the machine's load do.
//
// What a quit must keep is written before the event loop ends (the stop of
// a running record drains what the units delivered and writes it out).
// From then on nothing is worth more than ending: each step waits only for
// what is left of the deadline, and a process still there when it passes
// (a link task that does not end, a teardown slowed down by the load) ends
// at once with the event loop's exit code.
class ExitSteps
{
public:
    // The whole way out, from the quit request (1500 ms): with the signal's
    // delivery and the process's own end it stays within 2 s.
    void setBudgetMs(int ms) { mBudgetMs = ms; }
    int budgetMs() const { return mBudgetMs; }

    // The deadline starts at the first call: the quit request, or the end
    // of the event loop when nothing asked before (a window close).
    void start();
    bool started() const { return !mDeadline.isForever(); }
    // Forever until started.
    QDeadlineTimer deadline() const { return mDeadline; }

    // Ends the links' endless tasks (the server link's connect task, the PC
    // heartbeat watchdog), each waited for until the deadline; false when
    // one had not ended by then.
    bool stopLinkTasks();
    // Waits for `pool`'s tasks until the deadline; true when all ended.
    // Until then nothing they use may go.
    bool waitForPool(QThreadPool &pool);

    // From here to the end of the process the deadline is a hard one: the
    // process still running when it passes ends with `exitCode` (the step
    // cut short is logged to standard output). Starts the deadline if it
    // was not yet.
    void armHardEnd(int exitCode);
    // The hard end is off again (for a test process that goes on).
    static void disarmHardEnd();

private:
    int mBudgetMs = 1500;
    QDeadlineTimer mDeadline { QDeadlineTimer::Forever };
};
