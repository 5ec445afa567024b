/*
 * Watches a folder through inotify and counts, each time take() is called, the queued events that
 * carry one file name.
 */
#include "FileWrites.h"

#include <QDir>
#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

FileWrites::FileWrites(const QString &folder, const QString &fileName)
    : mFileName(fileName)
{
    // The folder must exist before it can be watched. The folder is watched rather than the file
    // because a rename puts a new inode under the name.
    QDir().mkpath(folder);
    mFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (mFd >= 0
        && inotify_add_watch(mFd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CREATE)
            < 0) {
        ::close(mFd);
        mFd = -1;
    }
}

FileWrites::~FileWrites()
{
    if (mFd >= 0)
        ::close(mFd);
}

int FileWrites::take()
{
    int writes = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        // Reads until the non-blocking queue is empty; without a valid descriptor the read fails
        // and the count is 0.
        const ssize_t n = ::read(mFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && QFile::decodeName(event->name) == mFileName)
                ++writes;
            // Records vary in length: the header is followed by len bytes of padded name.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return writes;
}
