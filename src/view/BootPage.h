#pragma once

#include <QColor>
#include <QPixmap>
#include <QSplashScreen>

#include <memory>

class QTimer;

// The full-screen splash shown while the program starts: the start-up
// picture with a small progress ring and its percentage. The progress is a
// timed animation of about two seconds run by startBoot(); it measures no
// start-up work. sigEnd may come more than once (the watchdog repeats it
// while the splash stays visible); its receiver acts on the first only.
class BootPage : public QSplashScreen
{
    Q_OBJECT
public:
    BootPage(int width, int height);
    ~BootPage() override;

    // Starts the progress task on the global pool and returns at once.
    void startBoot();

    // The instrument's timing; tests shorten them.
    void setStepInterval(int ms) { stepInterval = ms; }
    void setWatchdogInterval(int ms) { watchdogInterval = ms; }

signals:
    void sigPercentage(int percentage);
    void sigEnd();

public slots:
    void setPercentage(int percentage);

protected:
    void drawContents(QPainter *painter) override;

private:
    // What the progress task shares with the splash (stopRequested and its
    // lock). The task keeps its own reference, so a splash destroyed under
    // it leaves nothing dangling; the lock makes "stop" and "emit a step"
    // exclusive, so no step is emitted once the destructor has run.
    struct Progress;

    QPixmap logo;
    QColor ringColour;
    int startAngle = 90;
    int spanAngle = 0;
    int percentage = 0;
    std::shared_ptr<Progress> progress;
    QTimer *watchdog = nullptr;
    int stepInterval = 20;
    int watchdogInterval = 1000;
};
