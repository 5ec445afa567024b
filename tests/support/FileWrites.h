#pragma once

#include <QString>

// Counts the times a settings file is (re)written in a folder from now on:
// every safe save lands under the file's name whole, by a rename or a link
// onto it. Reads the kernel's change notices; no waiting.
class FileWrites
{
public:
    FileWrites(const QString &folder, const QString &fileName);
    ~FileWrites();
    FileWrites(const FileWrites &) = delete;
    FileWrites &operator=(const FileWrites &) = delete;

    bool isValid() const { return mFd >= 0; }
    // The writes since construction (or the last call).
    int take();

private:
    int mFd = -1;
    QString mFileName;
};
