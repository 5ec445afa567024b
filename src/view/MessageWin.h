#pragma once

#include "base/Prompts.h"

#include <QDialog>
#include <QString>

namespace Ui {
class MessageWin;
}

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
    // for the paint wait (500 ms), so it is painted before the caller's slow
    // work; timers, queued signals and input are handled meanwhile (callers
    // must expect re-entry).
    void showWin();
    // How long showWin keeps the event loop turning; tests that open many
    // busy windows shorten it (the loop still turns once).
    int paintWaitMs() const { return mPaintWaitMs; }
    void setPaintWaitMs(int ms) { mPaintWaitMs = ms; }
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
    int mPaintWaitMs = 500;
    QString percentText;
};
