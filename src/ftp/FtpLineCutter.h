#pragma once

#include <QByteArray>

// Cuts the lines out of a byte stream that arrives in chunks: a line ends in
// "\n", which is not part of it. Cutting moves a read position, and the
// search for the next line end goes on where the last one stopped, so every
// byte is looked at once however the stream is chunked; the bytes taken are
// dropped from the buffer when it has been drained.
//
// With a bound, a line longer than it is dropped as it comes (and counted):
// the bytes kept of a line not yet whole never exceed the bound once the
// buffer has been drained. The first line dropped since the last clear() is
// logged, the further ones silently, so that a peer that sends endless bytes
// costs neither time, memory nor log.
class FtpLineCutter
{
public:
    // The bound of the lines an FTP server sends: no reply or listing line
    // names a path longer than 4096 bytes.
    static constexpr int kDefaultMaxLine = 8192;

    // `maxLine`: the longest line kept, in bytes without its "\n"; 0 keeps
    // every line. `what` names the lines and `scope` what a clear() starts
    // in the log line of the first one dropped.
    explicit FtpLineCutter(int maxLine = 0, const char *what = "", const char *scope = "")
        : mMaxLine(maxLine)
        , mWhat(what)
        , mScope(scope)
    {
    }

    void setMaxLine(int bytes) { mMaxLine = bytes > 0 ? bytes : 0; }
    int maxLine() const { return mMaxLine; }

    void append(const QByteArray &chunk) { mBuffer += chunk; }
    // The next whole line; false when none is whole yet.
    bool next(QByteArray *line);
    // At the end of the stream, after next() has run dry: the last line when
    // it has no "\n" (false when there is none or it was too long).
    bool takeRest(QByteArray *line);
    void clear();

    // Bytes kept that belong to no line taken yet.
    int pending() const { return mBuffer.size() - mPos; }
    // Lines dropped for their length since the last clear().
    int dropped() const { return mDropped; }

private:
    void drained();
    void drop();

    QByteArray mBuffer;
    int mPos = 0; // the start of the first line not taken
    int mScan = 0; // where the search for the next "\n" goes on
    int mMaxLine = 0;
    bool mSkipping = false; // inside a line already dropped
    int mDropped = 0;
    const char *mWhat;
    const char *mScope;
};
