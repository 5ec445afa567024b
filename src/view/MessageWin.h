#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class MessageWin;
}

// The numbered busy texts; only the values travel between the parts of the
// system, the names are for reading.
enum MsgText : int {
    MSG_SETTING = 1,
    MSG_COPYING = 2,
    MSG_DELETING = 3,
    MSG_INITIALIZING = 4,
    MSG_CHANNEL_CONFIG = 5,
    MSG_STOPPING_MEASUREMENT = 6,
    MSG_STOPPING_MONITOR = 7,
    MSG_CALCULATING = 8,
    MSG_SCANNING = 9,
    MSG_REGISTERING = 10,
    MSG_AUTO_CONNECTING = 11,
    MSG_SELECT_DEB = 12,
    MSG_INVALID_DEB = 13,
    MSG_UPGRADING = 14,
    MSG_UPGRADE_DONE = 15,
    MSG_UPGRADE_FAILED = 16,
    MSG_SHUTTING_DOWN = 17,
    MSG_SAVING = 18,
    MSG_ZEROING = 19,
    MSG_FORMATTING = 20,
    MSG_CONNECTING = 21,
    MSG_DOWNLOADING = 22,
    MSG_UPLOADING = 23,
};

// The single busy window of the process, and the software upgrade's log.
// Usage: getInstance(code)->showWin() before slow work on the GUI thread,
// getInstance(code)->closeWin() with the same code after it. The window only
// closes for the code it was opened with, so nested operations leave the
// outer text on screen. Its showing flag doubles as "start-up has finished".
class MessageWin : public QDialog
{
    Q_OBJECT
public:
    explicit MessageWin(QWidget *parent = nullptr);
    MessageWin(MsgText code, QWidget *parent = nullptr);
    ~MessageWin() override;

    static MessageWin *getInstance(MsgText code);
    static MessageWin *getInstance();

    // Opens the window with the latest code and keeps the event loop turning
    // for 500 ms, so it is painted before the caller's slow work; timers,
    // queued signals and input are handled meanwhile (callers must expect
    // re-entry).
    void showWin();
    // Opens the window with the latest code and returns at once (upgrade log).
    void showUpdate();
    void closeWin();
    void setText(MsgText code);
    static void setUpdateTitle(MsgText code);
    void setPercentage(int percentage, const QString &suffix = QString());
    void appendUpdateInfo(const QString &line);
    void insertUpdateInfo(const QString &text);
    void setIsShow(bool enabled);
    bool getIsShow() const;

private:
    void init();
    bool open(const char *what);

    Ui::MessageWin *ui;
    bool showEnabled = true;
    QString fontFamily;
    QString title;
    int lastPercentage = -1;
    QString percentText;
};
