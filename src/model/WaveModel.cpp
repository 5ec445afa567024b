/*
 * Loads the settings at construction and, on request, caps a time per division too long for the
 * record interval.
 */
#include "model/WaveModel.h"

WaveModel::WaveModel(QObject *parent)
    : ModelBase(QStringLiteral("config/wave.conf"), parent)
{
    readFile();
}

void WaveModel::JudgeTimeDiv()
{
    const double x = mRecordInterval;
    const double t = mTimeDiv;
    // An interval of 0.02 s with 7200 s gives "1hour"; exactly 3600 s passes.
    if (x >= 0.001 && x <= 0.005 && t > 600)
        emit sigJudgeTimeDiv(QStringLiteral("10min"));
    else if (x >= 0.01 && x <= 0.05 && t > 3600)
        emit sigJudgeTimeDiv(QStringLiteral("1hour"));
    else if (x >= 0.1 && x <= 0.5 && t > 36000)
        emit sigJudgeTimeDiv(QStringLiteral("10hour"));
}
