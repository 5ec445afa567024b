#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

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

signals:
    // The PC link came up (true) or went down (false).
    void sigPcConnState(bool state);

private:
    CommPort();

    DataPack *mPack;
    DataUnpack *mUnpack;
    mutable QMutex mIdentityMutex;
    QString mModel;
    QString mSerial;
};
