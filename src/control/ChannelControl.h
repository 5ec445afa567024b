#pragma once

#include "model/ChannelModel.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QQmlApplicationEngine;
class ScreenControl;

// The control of the channel screen (context property "ChannelControl"). It
// holds the system's one channel registry; everyone else reaches the registry
// through this control.
//
// The "Individual" page shows one selected channel through the properties
// below: writing one from QML stores it, applies it to the channel through
// ChannelModel::listValChange with saving and emits its change signal. The
// list pages read whole row arrays of one unit and follow single-row
// changes. Two unit-level operations start here: copying one channel's
// settings to other channels and the zero adjustment of a unit.
//
// While a run or monitor mode is active the units keep the channels and the
// input settings they were set up with: the switch, the input settings and
// the copy are refused with prompt 52 (the registry refuses the same fields
// from anyone else); colour and display scales stay free.
//
// Everything runs on the GUI thread.
class ChannelControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList allUnitName READ getAllUnitName WRITE setAllUnitName NOTIFY sigAllUnitName)
    Q_PROPERTY(QStringList allChNameOfUnit READ getAllChNameOfUnit WRITE setAllChNameOfUnit NOTIFY
            sigAllChNameOfUnit)
    Q_PROPERTY(QStringList allInput READ getAllInput WRITE setAllInput NOTIFY sigAllInput)
    Q_PROPERTY(QStringList allRange READ getAllRange WRITE setAllRange NOTIFY sigAllRange)
    Q_PROPERTY(QStringList allType READ getAllType WRITE setAllType NOTIFY sigAllType)
    Q_PROPERTY(QStringList allCountMethod READ getAllCountMethod WRITE setAllCountMethod NOTIFY
            sigAllCountMethod)
    Q_PROPERTY(QStringList allSlope READ getAllSlope WRITE setAllSlope NOTIFY sigAllSlope)
    Q_PROPERTY(
        QStringList allThreshold READ getAllThreshold WRITE setAllThreshold NOTIFY sigAllThreshold)
    Q_PROPERTY(QStringList allTiming READ getAllTiming WRITE setAllTiming NOTIFY sigAllTiming)
    Q_PROPERTY(QStringList allZoom READ getAllZoom WRITE setAllZoom NOTIFY sigAllZoom)
    Q_PROPERTY(
        QJsonArray allDisplayData READ getAllDisplayData WRITE setAllDisplayData NOTIFY sigAllDisplayData)
    Q_PROPERTY(QJsonArray allDisplayDataChanged READ getAllDisplayDataChanged WRITE
            setAllDisplayDataChanged NOTIFY sigAllDisplayDataChanged)
    Q_PROPERTY(QJsonArray allInputData READ getAllInputData WRITE setAllInputData NOTIFY sigAllInputData)
    Q_PROPERTY(QJsonArray allInputDataChanged READ getAllInputDataChanged WRITE
            setAllInputDataChanged NOTIFY sigAllInputDataChanged)
    Q_PROPERTY(
        QJsonObject allOnlyInputData READ getOnlyInputData WRITE setOnlyInputData NOTIFY sigOnlyInputData)
    Q_PROPERTY(QJsonObject allOnlyDisplayData READ getOnlyDisplayData WRITE setOnlyDisplayData NOTIFY
            sigOnlyDisplayData)
    Q_PROPERTY(bool listBurnOut READ getListBurnOut WRITE setListBurnOut NOTIFY sigListBurnOut)
    Q_PROPERTY(QString unitName READ getUnitName WRITE setUnitName NOTIFY sigUnitName)
    Q_PROPERTY(QString chName READ getChName WRITE setChName NOTIFY sigChName)
    Q_PROPERTY(bool chSwitch READ getChSwitch WRITE setChSwitch NOTIFY sigChSwitch)
    Q_PROPERTY(QString chColor READ getChColor WRITE setChColor NOTIFY sigChColor)
    Q_PROPERTY(
        QString inputTypeIndex READ getInputTypeIndex WRITE setInputTypeIndex NOTIFY sigInputTypeIndex)
    Q_PROPERTY(QString range READ getRange WRITE setRange NOTIFY sigRange)
    Q_PROPERTY(QString type READ getType WRITE setType NOTIFY sigType)
    Q_PROPERTY(bool burnOut READ getBurnOut WRITE setBurnOut NOTIFY sigBurnOut)
    Q_PROPERTY(int rjc READ getRJC WRITE setRJC NOTIFY sigRJC)
    Q_PROPERTY(int wiringMethod READ getWiringMethod WRITE setWiringMethod NOTIFY sigWiringMethod)
    Q_PROPERTY(QString countMethod READ getCountMethod WRITE setCountMethod NOTIFY sigCountMethod)
    Q_PROPERTY(QString slope READ getSlope WRITE setSlope NOTIFY sigSlope)
    Q_PROPERTY(QString threshold READ getThreshold WRITE setThreshold NOTIFY sigThreshold)
    Q_PROPERTY(bool filter READ getFilter WRITE setFilter NOTIFY sigFilter)
    Q_PROPERTY(QString timing READ getTiming WRITE setTiming NOTIFY sigTiming)
    Q_PROPERTY(bool reset READ getReset WRITE setReset NOTIFY sigReset)
    Q_PROPERTY(int pulseCount READ getPulseCount WRITE setPulseCount NOTIFY sigPulseCount)
    Q_PROPERTY(int smoothing READ getSmoothing WRITE setSmoothing NOTIFY sigSmoothing)
    Q_PROPERTY(int displayType READ getDisplayType WRITE setDisplayType NOTIFY sigDisplayType)
    Q_PROPERTY(QString zoom READ getZoom WRITE setZoom NOTIFY sigZoom)
    Q_PROPERTY(int zeroPos READ getZeroPos WRITE setZeroPos NOTIFY sigZeroPos)
    Q_PROPERTY(double upperLimit READ getUpperLimit WRITE setUpperLimit NOTIFY sigUpperLimit)
    Q_PROPERTY(double lowerLimit READ getLowerLimit WRITE setLowerLimit NOTIFY sigLowerLimit)
    Q_PROPERTY(QString displayUnit READ getDisplayUnit WRITE setDisplayUnit NOTIFY sigDisplayUnit)
    Q_PROPERTY(QJsonObject copyData READ getCopyData WRITE setCopyData NOTIFY sigCopyData)
    Q_PROPERTY(QStringList allChName READ getAllChName WRITE setAllChName NOTIFY sigAllChName)

public:
    explicit ChannelControl(QObject *parent = nullptr);
    ~ChannelControl() override;

    void init(QQmlApplicationEngine &engine, ScreenControl *screenControl);
    void setRootObject(QObject *root);
    void initArgs();
    void loadArgs();
    void clearLoadName();
    void initProperty();
    void saveArgs();
    // A measurement run or the monitor mode is active: the screen is left
    // alone meanwhile, and the channels' switches and input settings are
    // locked (here and in the registry).
    void setTestState(bool state);
    // Tells the user that the channel's switch and input settings cannot
    // change now (prompt 52); the pages call it when a locked setting is
    // touched.
    Q_INVOKABLE void promptRunLock() const;

    // How long a zero adjustment may take (30000 ms on the instrument).
    void setZeroTimeoutMs(int ms);
    int zeroTimeoutMs() const;

    // The system's channel registry.
    ChannelModel mChannelModel;

    // ---- properties ----
    QStringList getAllUnitName() const { return allUnitName; }
    void setAllUnitName(const QStringList &list);
    QStringList getAllChNameOfUnit() const { return allChNameOfUnit; }
    void setAllChNameOfUnit(const QStringList &list);
    QStringList getAllInput() const { return allInput; }
    void setAllInput(const QStringList &list);
    QStringList getAllRange() const { return allRange; }
    void setAllRange(const QStringList &list);
    QStringList getAllType() const { return allType; }
    void setAllType(const QStringList &list);
    QStringList getAllCountMethod() const { return allCountMethod; }
    void setAllCountMethod(const QStringList &list);
    QStringList getAllSlope() const { return allSlope; }
    void setAllSlope(const QStringList &list);
    QStringList getAllThreshold() const { return allThreshold; }
    void setAllThreshold(const QStringList &list);
    QStringList getAllTiming() const { return allTiming; }
    void setAllTiming(const QStringList &list);
    QStringList getAllZoom() const { return allZoom; }
    void setAllZoom(const QStringList &list);
    QJsonArray getAllDisplayData() const { return allDisplayData; }
    void setAllDisplayData(const QJsonArray &rows);
    QJsonArray getAllDisplayDataChanged() const { return allDisplayDataChanged; }
    void setAllDisplayDataChanged(const QJsonArray &rows);
    QJsonArray getAllInputData() const { return allInputData; }
    void setAllInputData(const QJsonArray &rows);
    QJsonArray getAllInputDataChanged() const { return allInputDataChanged; }
    void setAllInputDataChanged(const QJsonArray &rows);
    QJsonObject getOnlyInputData() const { return allOnlyInputData; }
    void setOnlyInputData(const QJsonObject &row);
    QJsonObject getOnlyDisplayData() const { return allOnlyDisplayData; }
    void setOnlyDisplayData(const QJsonObject &row);
    bool getListBurnOut() const { return listBurnOut; }
    void setListBurnOut(bool on);
    QString getUnitName() const { return unitName; }
    void setUnitName(const QString &name);
    QString getChName() const { return chName; }
    void setChName(const QString &name);
    bool getChSwitch() const { return chSwitch; }
    void setChSwitch(bool on);
    QString getChColor() const { return chColor; }
    void setChColor(const QString &colour);
    QString getInputTypeIndex() const { return inputTypeIndex; }
    void setInputTypeIndex(const QString &name);
    QString getRange() const { return range; }
    void setRange(const QString &label);
    QString getType() const { return type; }
    void setType(const QString &text);
    bool getBurnOut() const { return burnOut; }
    void setBurnOut(bool on);
    int getRJC() const { return rjc; }
    void setRJC(int value);
    int getWiringMethod() const { return wiringMethod; }
    void setWiringMethod(int value);
    QString getCountMethod() const { return countMethod; }
    void setCountMethod(const QString &label);
    QString getSlope() const { return slope; }
    void setSlope(const QString &label);
    QString getThreshold() const { return threshold; }
    void setThreshold(const QString &label);
    bool getFilter() const { return filter; }
    void setFilter(bool on);
    QString getTiming() const { return timing; }
    void setTiming(const QString &label);
    bool getReset() const { return reset; }
    void setReset(bool on);
    int getPulseCount() const { return pulseCount; }
    void setPulseCount(int count);
    int getSmoothing() const { return smoothing; }
    void setSmoothing(int value);
    int getDisplayType() const { return displayType; }
    void setDisplayType(int value);
    QString getZoom() const { return zoom; }
    void setZoom(const QString &label);
    int getZeroPos() const { return zeroPos; }
    void setZeroPos(int percent);
    double getUpperLimit() const { return upperLimit; }
    void setUpperLimit(double value);
    double getLowerLimit() const { return lowerLimit; }
    void setLowerLimit(double value);
    QString getDisplayUnit() const { return displayUnit; }
    void setDisplayUnit(const QString &text);
    QJsonObject getCopyData() const { return copyData; }
    void setCopyData(const QJsonObject &request);
    QStringList getAllChName() const { return allChName; }
    void setAllChName(const QStringList &list);

    // Whether `unitName` is exactly the name of a card or wireless unit
    // ("Unit1" to "Unit4", "Remote1" to "Remote7") that is connected now:
    // the units a zero adjustment reaches.
    bool unitConnected(const QString &unitName);

public slots:
    // Opening (true) or closing (false) of the channel screen (root
    // "channelcontrol(bool)").
    void initUI(bool state);
    // Page change inside the channel screen (root "subunittype(QString, int)").
    void initSubModualUI(QString unitName, int index);
    // Zero adjustment of the open list page's unit (root "zero()").
    void onZeroAdjust();
    // One field of one channel from a list page (root "contchange(QString,
    // QString, QString, QVariant)"), applied with saving.
    void onContChange(QString unitName, QString chName, QString fieldName, QVariant value);

signals:
    void sigAllUnitName();
    void sigAllChNameOfUnit();
    void sigAllInput();
    void sigAllRange();
    void sigAllType();
    // The channel screen closed, or the channels returned to their factory
    // settings.
    void sigChPanelClose();
    void sigAllCountMethod();
    void sigAllSlope();
    void sigAllThreshold();
    void sigAllTiming();
    void sigAllZoom();
    // The number of open channels may have changed: the alarm switch is
    // checked again.
    void sigJudgeAlarmSwitch();
    void sigAllDisplayData();
    void sigAllInputData();
    void sigOnlyInputData();
    void sigOnlyDisplayData();
    void sigUnitName();
    void sigChName();
    void sigChSwitch();
    void sigChColor();
    void sigInputTypeIndex();
    void sigRange();
    void sigType();
    void sigBurnOut();
    void sigRJC();
    void sigWiringMethod();
    void sigCountMethod();
    void sigSlope();
    void sigThreshold();
    void sigFilter();
    void sigTiming();
    void sigReset();
    void sigPulseCount();
    void sigSmoothing();
    void sigDisplayType();
    void sigZoom();
    void sigZeroPos();
    void sigUpperLimit();
    void sigLowerLimit();
    void sigListBurnOut();
    void sigCopyData();
    void sigAllChName();
    void sigDisplayUnit();
    // Asks whether a unit is connected. The answer comes back through
    // `state`, so the handler must be connected directly.
    void sigQueryUnitState(int unitId, bool &state);
    void sigAllInputDataChanged();
    void sigAllDisplayDataChanged();
    // Relayed from the registry for the screen: a user's range or type
    // change, or a copy, moved levels of the channel onto its limits
    // (ChannelModel::sigLevelsToLimits). Not while a channel's stored
    // settings are only shown again: nobody changed anything then.
    void sigLevelsToLimits(QString chName, QStringList levels, double lower, double upper,
        QString units, bool copied);

private:
    // Handlers of the registry, the hub, the waveform item and the zero
    // adjustment's time-out.
    void onOnlyInputData(const QJsonObject &row);
    void onOnlyDisplayData(const QJsonObject &row);
    void onListBurnOut(quint16 unitId);
    void onUnitChange(const QString &name, bool connected);
    void onZeroAdjustEnd();
    void onZeroAdjustTimeout();
    void onModelChColor(const QString &name, const QColor &colour);
    void onChZeroPos(const QString &name, double position);

    // Applies one field of the selected channel, saving the unit's file.
    void persist(const QString &field, const QVariant &value);
    // True, with the prompt, when a run locks `field` (a LIST_FIELD key) and
    // this is a change asked for rather than the stored settings shown again.
    bool refusedDuringRun(const char *field) const;
    // The property setter refuses: its signal tells the page to show the
    // stored value again.
    bool refusedDuringRun(const char *field, void (ChannelControl::*notify)());
    bool isShowEnabled() const;

    ScreenControl *mScreenControl = nullptr;
    QObject *mRootObject = nullptr;
    qint32 mUnitId = -1;
    qint16 mInputType = -1;

    QStringList allUnitName;
    QStringList allChNameOfUnit;
    QStringList allInput;
    QStringList allRange;
    QStringList allType;
    QStringList allCountMethod;
    QStringList allSlope;
    QStringList allThreshold;
    QStringList allTiming;
    QStringList allZoom;
    QJsonArray allDisplayData;
    QJsonArray allInputData;
    QJsonObject allOnlyInputData;
    QJsonObject allOnlyDisplayData;
    bool listBurnOut = false;
    QString unitName;
    QString chName;
    bool chSwitch = false;
    QString chColor;
    QString inputTypeIndex;
    QString range;
    QString type;
    bool burnOut = false;
    qint32 rjc = 0;
    qint32 wiringMethod = 0;
    QString countMethod;
    QString slope;
    QString threshold;
    bool filter = false;
    QString timing;
    bool reset = false;
    qint32 pulseCount = 0;
    qint32 smoothing = 0;
    qint32 displayType = 0;
    QString zoom;
    qint32 zeroPos = 50;
    double upperLimit = 0;
    double lowerLimit = 0;
    QString mLoadUnitName;
    QString mLoadChName;
    QString mSubUnitType = QStringLiteral("Individual");
    qint32 mSubIndex = 0;
    qint32 mListUnitId = 0;
    QJsonObject copyData;
    QStringList allChName;
    bool mTestState = false;
    QString displayUnit;
    QTimer mZeroTimer;
    bool mZeroAdjusting = false;
    QJsonArray allInputDataChanged;
    QJsonArray allDisplayDataChanged;
    int mZeroTimeoutMs = 30000;
    // The selected channel's stored settings are being shown again through
    // the setters (a new selection, a burn-out report): not a change.
    bool mShowingStored = false;
};
