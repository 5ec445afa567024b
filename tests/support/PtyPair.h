#pragma once

#include <QProcess>
#include <QString>

// Two linked pseudo-terminals made by socat: what is written to one end is
// read from the other. The ends appear as symbolic links at the paths given
// (for example the test root's "/dev/ttyS9" and a simulator's end).
class PtyPair
{
public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Starts socat and waits until both links exist.
    bool start(const QString &linkA, const QString &linkB, int timeoutMs = 5000);
    void stop();
    QString linkA() const { return mLinkA; }
    QString linkB() const { return mLinkB; }

private:
    QProcess mSocat;
    QString mLinkA;
    QString mLinkB;
};
