#pragma once

#include "ModelBase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class ChannelModel;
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
    // the card's row is filled from it.
    void addDirect(QJsonObject unit);

    // The update-interval rule: the intervals a unit may use with the
    // current record interval, the one it uses, and its filter text; stores
    // the interval in the unit.
    void setSingleUpdateInterval(QJsonObject &row);
    // Stores a unit's update interval and writes its settings file, unless
    // the file already holds exactly these values.
    void setSampleInterval(int unitId, double seconds, QString label);
    // A registration went wrong: the busy window closes, prompt 41 shows.
    void failToRegister();

public slots:
    // Sets a unit's update interval (root "updateValChange(QString, QString)").
    void onUpdateValChange(QString unitName, QString val);
    // A wireless unit registered, reconnected or was reported at start-up
    // (isNew: report it as connected first, so that the channel registry
    // creates its unit object).
    void onAddRemote(QJsonObject unit, bool isNew);

signals:
    void sigUnitConnChange(ushort unitId, ushort boardType, bool connState);
    void sigUnitList();
    void sigOnlyUnit(QJsonObject row);
    void sigDeleteList();
    void sigRegisterSuccess();
    void sigWirelessStateChange();

private:
    static double labelSeconds(const QString &label);
    // A reported unit's row: its report completed from its unit object
    // (filter frequency, interval choices and the one in use, filter label,
    // status), then stored at its place in the table; emits sigOnlyUnit.
    void storeReportedRow(
        const QJsonObject &unit, int unitId, UnitBase &module, const QString &status);

    QJsonArray mUnitList;
    // Guards mUnitList: the run's tasks read connection states from pool
    // threads.
    mutable QMutex mUnitListMutex;
    QStringList mDeleteList;
    QString mRecordIntervalText;
    int mMainsFrequency = 50;
    ChannelModel *mChModel = nullptr;
    QTimer mRegisterTimer;
    bool mRegistering = false;
};
