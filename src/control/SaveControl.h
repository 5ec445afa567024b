#pragma once

#include "model/SaveModel.h"

#include <QObject>
#include <QString>
#include <QVariant>

class ChannelControl;
class FileControl;
class MeasureControl;
class QQmlApplicationEngine;
class QQuickWindow;

// The save settings of the Save pages (context property "SaveControl") and
// the manual save. Each setting is a key of "config/save.conf" under its
// property name and is handed to the embedded engine as it changes. The save
// paths are kept disk-relative ("USB1/data") and the engine gets them with
// the disk's mount path, resolved again whenever the disk list changes.
class SaveControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString autoSavePath READ getAutoSavePath WRITE setAutoSavePath NOTIFY
            sigAutoSavePath)
    Q_PROPERTY(QString manualSavePath READ getManualSavePath WRITE setManualSavePath NOTIFY
            sigManualSavePath)
    Q_PROPERTY(int autoFileNameType READ getAutoFileNameType WRITE setAutoFileNameType NOTIFY
            sigAutoFileNameType)
    Q_PROPERTY(int manualFileNameType READ getManualFileNameType WRITE setManualFileNameType
            NOTIFY sigManualFileNameType)
    Q_PROPERTY(QString autoCustomName READ getAutoCustomName WRITE setAutoCustomName NOTIFY
            sigAutoCustomName)
    Q_PROPERTY(QString manualCustomName READ getManualCustomName WRITE setManualCustomName NOTIFY
            sigManualCustomName)
    Q_PROPERTY(int autoFileSaveType READ getAutoFileSaveType WRITE setAutoFileSaveType NOTIFY
            sigAutoFileSaveType)
    Q_PROPERTY(int manualFileSaveType READ getManualFileSaveType WRITE setManualFileSaveType
            NOTIFY sigManualFileSaveType)
    Q_PROPERTY(bool autoDecimation READ getAutoDecimation WRITE setAutoDecimation NOTIFY
            sigAutoDecimation)
    Q_PROPERTY(bool manualDecimation READ getManualDecimation WRITE setManualDecimation NOTIFY
            sigManualDecimation)
    Q_PROPERTY(int autoDecimationFactor READ getAutoDecimationFactor WRITE setAutoDecimationFactor
            NOTIFY sigAutoDecimationFactor)
    Q_PROPERTY(int manualDecimationFactor READ getManualDecimationFactor WRITE
            setManualDecimationFactor NOTIFY sigManualDecimationFactor)
    Q_PROPERTY(bool autoIsSave READ getAutoIsSave WRITE setAutoIsSave NOTIFY sigAutoIsSave)
    Q_PROPERTY(bool autoIsDivide READ getAutoIsDivide WRITE setAutoIsDivide NOTIFY sigAutoIsDivide)
    Q_PROPERTY(
        int autoDivideDay READ getAutoDivideDay WRITE setAutoDivideDay NOTIFY sigAutoDivideDay)
    Q_PROPERTY(
        int autoDivideHour READ getAutoDivideHour WRITE setAutoDivideHour NOTIFY sigAutoDivideHour)
    Q_PROPERTY(
        int autoDivideMin READ getAutoDivideMin WRITE setAutoDivideMin NOTIFY sigAutoDivideMin)
    Q_PROPERTY(bool autoIsSaveCalcRes READ getAutoIsSaveCalcRes WRITE setAutoIsSaveCalcRes NOTIFY
            sigAutoIsSaveCalcRes)
    Q_PROPERTY(int manualSaveKeySet READ getManualSaveKeySet WRITE setManualSaveKeySet NOTIFY
            sigManualSaveKeySet)
    Q_PROPERTY(int manualSaveType READ getManualSaveType WRITE setManualSaveType NOTIFY
            sigManualSaveType)
    Q_PROPERTY(int manualSaveWaveRange READ getManualSaveWaveRange WRITE setManualSaveWaveRange
            NOTIFY sigManualSaveWaveRange)

public:
    explicit SaveControl(QObject *parent = nullptr);
    ~SaveControl() override;

    void init(QQmlApplicationEngine &engine, MeasureControl *measureControl,
        FileControl *fileControl, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();
    // Every setting back to its factory value, through its setter.
    void initProperty();
    // Nothing to do: every setter has written its key already.
    void saveArgs();

    // The embedded engine (the hub hands it the run's buffers and cursors).
    SaveModel *getSaveModel() { return &mSaveModel; }
    // The file manager control kept by init (null without a channel control).
    FileControl *getFileControl() const { return mFileControl; }

    // The root window's answer to sigScreenShot: saves a picture of itself.
    Q_INVOKABLE void screenShot(QQuickWindow *win);
    // A touch on an auto save setting that a run or monitor mode keeps:
    // prompt 52.
    Q_INVOKABLE void promptRunLock() const;

    // A disk-relative path ("USB1/data") with the disk name replaced by its
    // mount path; empty for a path that would leave its disk. `diskGone`
    // tells whether the disk named has no mount path (pulled or ejected).
    QString resolvePath(const QString &path, bool *diskGone = nullptr) const;

    QString getAutoSavePath() const { return mAutoSavePath; }
    QString getManualSavePath() const { return mManualSavePath; }
    int getAutoFileNameType() const { return mAutoFileNameType; }
    int getManualFileNameType() const { return mManualFileNameType; }
    QString getAutoCustomName() const { return mAutoCustomName; }
    QString getManualCustomName() const { return mManualCustomName; }
    int getAutoFileSaveType() const { return mAutoFileSaveType; }
    int getManualFileSaveType() const { return mManualFileSaveType; }
    bool getAutoDecimation() const { return mAutoDecimation; }
    bool getManualDecimation() const { return mManualDecimation; }
    int getAutoDecimationFactor() const { return mAutoDecimationFactor; }
    int getManualDecimationFactor() const { return mManualDecimationFactor; }
    bool getAutoIsSave() const { return mAutoIsSave; }
    bool getAutoIsDivide() const { return mAutoIsDivide; }
    int getAutoDivideDay() const { return mAutoDivideDay; }
    int getAutoDivideHour() const { return mAutoDivideHour; }
    int getAutoDivideMin() const { return mAutoDivideMin; }
    bool getAutoIsSaveCalcRes() const { return mAutoIsSaveCalcRes; }
    int getManualSaveKeySet() const { return mManualSaveKeySet; }
    int getManualSaveType() const { return mManualSaveType; }
    int getManualSaveWaveRange() const { return mManualSaveWaveRange; }

    void setAutoSavePath(const QString &path);
    void setManualSavePath(const QString &path);
    void setAutoFileNameType(int type);
    void setManualFileNameType(int type);
    void setAutoCustomName(const QString &name);
    void setManualCustomName(const QString &name);
    void setAutoFileSaveType(int type);
    void setManualFileSaveType(int type);
    void setAutoDecimation(bool on);
    void setManualDecimation(bool on);
    void setAutoDecimationFactor(int factor);
    void setManualDecimationFactor(int factor);
    void setAutoIsSave(bool on);
    void setAutoIsDivide(bool on);
    void setAutoDivideDay(int day);
    void setAutoDivideHour(int hour);
    void setAutoDivideMin(int min);
    void setAutoIsSaveCalcRes(bool on);
    void setManualSaveKeySet(int mode);
    void setManualSaveType(int type);
    void setManualSaveWaveRange(int range);

public slots:
    // Root "savecontrol(bool)".
    void initUI(bool state);
    // Root "toExcrouter(QString)": the folder chosen on the file page
    // becomes the save path of the save that asked for it (the root
    // property operatorFileObj, "AutoSave" or "ManualSave").
    void onToExcrouter(const QString &path);
    // The engine's divide time from the three divide parts.
    void onAutoDivideTime();
    // Root "savemanual()": the manual save, refused while a run writes the
    // buffer files it would read (prompt 38) and in monitor mode (prompt 39).
    void onManualSave();

signals:
    // An image save needs the root window's picture.
    void sigScreenShot();
    // A run started (true) or stopped (false).
    void sigTestState(bool running);

    void sigAutoSavePath();
    void sigManualSavePath();
    void sigAutoFileNameType();
    void sigManualFileNameType();
    void sigAutoCustomName();
    void sigManualCustomName();
    void sigAutoFileSaveType();
    void sigManualFileSaveType();
    void sigAutoDecimation();
    void sigManualDecimation();
    void sigAutoDecimationFactor();
    void sigManualDecimationFactor();
    void sigAutoIsSave();
    void sigAutoIsDivide();
    void sigAutoDivideDay();
    void sigAutoDivideHour();
    void sigAutoDivideMin();
    void sigAutoIsSaveCalcRes();
    void sigManualSaveKeySet();
    void sigManualSaveType();
    void sigManualSaveWaveRange();

private:
    void loadArgs();
    // An ordinary setting (storeSetting on the save settings file).
    template <typename T, typename Apply>
    void setOrdinary(T &field, const T &value, const char *key, Apply apply,
        void (SaveControl::*notify)());
    void setSavePath(SaveType kind, QString &field, const QString &path, const char *key,
        void (SaveControl::*notify)());
    void setCustomName(SaveType kind, QString &field, const QString &name, const char *key,
        void (SaveControl::*notify)());
    static bool isValidName(const QString &name);
    // Monitor mode: the hub tells the channel registry of it as of a run.
    bool monitoring() const;
    // A run takes its auto save's settings when it starts (whether it
    // saves, the format, folder and names of its files, the decimation and
    // the division by time); numeric results are decided at its stop. A
    // change of them during a run or monitor mode is refused (logged,
    // prompt 52) and nothing is stored or announced.
    bool refusedDuringRun(const char *setting, const QVariant &value) const;
    // An ordinary setting that a run takes at its start: refused as above.
    template <typename T, typename Apply>
    void setTakenAtStart(T &field, const T &value, const char *key, Apply apply,
        void (SaveControl::*notify)());

    SaveModel mSaveModel;
    MeasureControl *mMeasureControl = nullptr;
    FileControl *mFileControl = nullptr;
    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;
    // A run is active (sigTestState).
    bool mRunning = false;

    QString mAutoSavePath;
    QString mManualSavePath;
    int mAutoFileNameType = 0;
    int mManualFileNameType = 0;
    // Empty until loaded: a name refused at loading leaves numbering names.
    QString mAutoCustomName;
    QString mManualCustomName;
    int mAutoFileSaveType = 0;
    int mManualFileSaveType = 0;
    bool mAutoDecimation = false;
    bool mManualDecimation = false;
    int mAutoDecimationFactor = 2;
    int mManualDecimationFactor = 2;
    bool mAutoIsSave = false;
    bool mAutoIsDivide = false;
    int mAutoDivideDay = 0;
    int mAutoDivideHour = 0;
    int mAutoDivideMin = 10;
    bool mAutoIsSaveCalcRes = false;
    int mManualSaveKeySet = 1;
    int mManualSaveType = 0;
    int mManualSaveWaveRange = 0;
};
