#pragma once

#include "ModelBase.h"

#include <QJsonArray>
#include <QMap>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>

class ChannelModel;
class DataProducer;
class UnitBase;

// The unit table: what each card slot and wireless unit reported, and the
// update interval each unit uses. Row index = unit identifier - 1 ("Unit1"
// to "Unit4", then "Remote1" to "Remote7").
class UnitConnModel : public ModelBase
{
    Q_OBJECT
public:
    explicit UnitConnModel(QObject *parent = nullptr);
    ~UnitConnModel() override;

    void setChannelModel(ChannelModel *model);
    void setDataProducer(DataProducer *producer);
    // How long a registration may take (60000 ms).
    void setRegisterTimeoutMs(int ms);
    // A copy of the table.
    QJsonArray getUnitList() const;
    QStringList getDeleteList() const;
    // The row of a unit that reported nothing.
    static QJsonObject initListRow(const QString &name);
    // The start-up table: blank card rows (filled later by each card's own
    // report, which this asks for) and the stored wireless units. Returns a
    // copy.
    QJsonArray initDirect();
    // A card unit reported itself: the registry creates its unit object and
    // the card's row is filled from it. A card of another model than the
    // one a running acquisition takes from waits for its end (applyDeferred):
    // the run keeps the old card's channels, which record no data. A later
    // report of the slot, or the slot going empty, drops the held one.
    void addDirect(QJsonObject unit);
    // The acquisition ended: the cards that changed model meanwhile are
    // taken in. GUI thread.
    void applyDeferred();
    // A repetitive series goes on after a record's end: to the slots it is
    // one acquisition, its pauses included, so a card of another model waits
    // for the series' end (applyDeferred) however its report falls. Taken
    // in meanwhile, it would replace the slot's unit and its stored settings,
    // and the card put back later would come with its channels off. GUI
    // thread.
    void setSeriesRuns(bool runs);

    // The update-interval rule: the intervals a unit may use with the
    // current record interval, the one it uses, and its filter text; stores
    // the interval in the unit.
    void setSingleUpdateInterval(QJsonObject &row);
    // Stores a unit's update interval and writes its settings file, unless
    // the file already holds exactly these values.
    void setSampleInterval(int unitId, double seconds, QString label);
    // A registration went wrong: the busy window closes, prompt 41 shows.
    void failToRegister();

    // The wireless units in reach that are not registered, as {"model",
    // "serial"}.
    QJsonArray listRemote();
    // Registers the wireless unit offering "WYL<model>#<serial>". The answer
    // comes later, through onAddRemote (or the time-out).
    void addRemote(QString model, QString serial);
    // Blanks a unit's row; a wireless unit is dropped and told so. Gives
    // the blank row, or an empty object when nothing was deleted.
    QJsonObject deleteUnit(QString name);

    // Whether unit 1 to 11 is connected. Any thread: the record and monitor
    // tasks ask from the pool while the GUI thread may hold the table.
    bool getUnitConnState(int unitId) const;
    // Whether any of the units 1 to 11 is connected.
    bool getUnitConnState() const;
    // Whether any wireless unit is connected; publishes their rows in the
    // service settings (the service window shows them).
    bool getWirelessState();
    // The mains filter frequency: 60 for a non-zero value, else 50.
    void setPowerFilter(int value);
    // The record interval changed: every known unit's update interval
    // follows. Returns a copy of the table.
    QJsonArray recordIntervalChange(QString label);
    // Settings initialised: every known row shows its unit's first interval.
    QJsonArray initParameter();

public slots:
    // Sets a unit's update interval (root "updateValChange(QString, QString)").
    void onUpdateValChange(QString unitName, QString val);
    // A wireless unit registered, reconnected or was reported at start-up
    // (isNew: report it as connected first, so that the channel registry
    // creates its unit object).
    void onAddRemote(QJsonObject unit, bool isNew);
    // A unit reloaded its stored settings.
    void onUpdateInit(int unitId);
    // A channel was switched on or off.
    void onChSwitchChange(QString chName, bool state);
    void onBurnOutChange(ushort unitId, bool state);

signals:
    void sigUnitConnChange(ushort unitId, ushort boardType, bool connState);
    void sigUnitList();
    void sigOnlyUnit(QJsonObject row);
    void sigDeleteList();
    void sigRegisterSuccess();
    void sigWirelessStateChange();

private:
    static double labelSeconds(const QString &label);
    // The table index of a row name ("Unit1" 0 … "Remote7" 10); -1 for any
    // other text, which must never index the table.
    static int rowIndex(const QString &name);
    // Replaces a row; the caller holds mUnitListMutex.
    void storeRowLocked(int index, const QJsonObject &row);
    // Changes and stores, under the table's lock, every row of a known unit
    // (a model other than "-") whose unit object exists.
    void changeKnownRows(const std::function<void(QJsonObject &, UnitBase &)> &change);
    // The update-interval rule on the table's row of unitId, stored.
    void updateRow(int unitId);
    // A card's heartbeat came or went.
    void onUnitState(int unitId, bool state);
    // A wireless unit missed its heartbeats.
    void onWirelessDisconn(int unitId);
    void onRegisterTimeout();
    // A reported unit's row: its report completed from its unit object
    // (filter frequency, interval choices and the one in use, filter label,
    // status), then stored at its place in the table; emits sigOnlyUnit.
    void storeReportedRow(
        const QJsonObject &unit, int unitId, UnitBase &module, const QString &status);
    // Whether a card's report of `boardType` must wait for the end of the
    // acquisition (see addDirect); the user is told once per card.
    bool deferReplacement(int unitId, int boardType, const QJsonObject &report);
    // Forgets a card's held-back report: the slot reported again or went
    // empty.
    void dropDeferred(int unitId);

    QJsonArray mUnitList;
    // Guards mUnitList: the run's tasks read connection states from pool
    // threads.
    mutable QMutex mUnitListMutex;
    QStringList mDeleteList;
    QString mRecordIntervalText;
    int mMainsFrequency = 50;
    ChannelModel *mChModel = nullptr;
    DataProducer *mDataProducer = nullptr;
    // Reports of cards that changed model during an acquisition and are
    // still in their slots, by unit id.
    QMap<int, QJsonObject> mDeferred;
    // Between two records of a repetitive series (setSeriesRuns).
    bool mSeriesRuns = false;
    QTimer mRegisterTimer;
    int mRegisterTimeoutMs = 60000;
    bool mRegistering = false;
    bool mPairingDone = false;
    // The "state" of each card row, for readers that must not wait for the
    // table (kept equal to the rows under mUnitListMutex).
    std::atomic<bool> mCardState[4] = {};
};
