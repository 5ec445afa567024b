#pragma once

#include "ModelBase.h"

#include <QString>

// The settings file of the waveform display ("config/wave.conf", whose keys
// the wave control owns) and the two numbers the time per division is
// judged by at run start. GUI thread only.
class WaveModel : public ModelBase
{
    Q_OBJECT
public:
    explicit WaveModel(QObject *parent = nullptr);

    void setRecordInterval(double seconds) { mRecordInterval = seconds; }
    double recordInterval() const { return mRecordInterval; }
    void setTimeDiv(double seconds) { mTimeDiv = seconds; }
    double timeDiv() const { return mTimeDiv; }

    // At run start: a very long division at a fast record interval would
    // make the drawing task read back a huge range each period; such a
    // division is capped (sigJudgeTimeDiv with the cap), otherwise nothing.
    void JudgeTimeDiv();

signals:
    void sigJudgeTimeDiv(QString timeDiv);

private:
    double mRecordInterval = 0.01;
    double mTimeDiv = 0;
};
