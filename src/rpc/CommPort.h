#pragma once

#include <QObject>

class DataPack;
class DataUnpack;

// The instrument's single port to the PC program. One instance per process,
// made by the first getIntance() and kept until the process ends.
class CommPort : public QObject
{
    Q_OBJECT
public:
    static CommPort *getIntance();

    // The settings snapshot builder and the settings applier; main hands them
    // the controls once those have loaded their settings.
    DataPack *getPack() const { return mPack; }
    DataUnpack *getUnpack() const { return mUnpack; }

private:
    CommPort();

    DataPack *mPack;
    DataUnpack *mUnpack;
};
