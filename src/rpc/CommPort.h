#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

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

    // The model and serial number the discovery answers carry; set once at
    // start-up, read from the responder's thread.
    void setModelAndSerial(QString model, QString serial);
    QString getModel() const;
    QString getSerial() const;

    // A long operation (a file paste, a manual save, a run's start, the
    // applying of the PC's settings) is under way: the PC link then stays up
    // without heartbeats. Read and written from any thread.
    void setIsCopyFile(bool copying);
    bool getIsCopyFile() const;

private:
    CommPort();

    DataPack *mPack;
    DataUnpack *mUnpack;
    mutable QMutex mIdentityMutex;
    QString mModel;
    QString mSerial;
    std::atomic<bool> mIsCopyFile { false };
};
