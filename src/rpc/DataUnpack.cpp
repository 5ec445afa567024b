/*
 * Takes the sections of a received settings document one after another and hands the accepted
 * values to the controls' setters. Single members go through inherited helpers that pair a JSON
 * key with a setter. The alarm and calculation tables start from the control's present rows, are
 * overwritten field by field and are set back as a whole, so a refused field leaves its neighbours
 * alone. The alarm and math steps use their control without a null check: init has to run before a
 * document is applied.
 */
#include "rpc/DataUnpack.h"

#include "GlobalConst.h"
#include "base/ChannelJson.h"
#include "control/AlarmControl.h"
#include "control/OperationControl.h"
#include "control/TriggerControl.h"
#include "iceconnlib.h"

#include <QColor>
#include <QDebug>
#include <QJsonArray>

namespace {
const QString kTrigger = QStringLiteral("trigger");
const QString kAlarm = QStringLiteral("alarm");
const QString kMath = QStringLiteral("math");
constexpr int kAlarmNumbers = 8; // "ALM1" to "ALM8"
} // namespace

// The limit is held in KiB and passed on in bytes: 64 KiB would become 65536.
DataUnpack::DataUnpack(QObject *parent)
    : SettingsApply(IceConnLib::MessageSizeMaxKiB * 1024, parent)
{
}

void DataUnpack::init(ScreenControl *screenControl, UnitControl *unitControl,
    MeasureControl *measureControl, ChannelControl *channelControl, TriggerControl *triggerControl,
    SaveControl *saveControl, AlarmControl *alarmControl, OperationControl *operationControl,
    WaveControl *waveControl, SystemSetupControl *systemSetupControl)
{
    mControls = {screenControl, unitControl, measureControl, channelControl, triggerControl,
        saveControl, alarmControl, operationControl, waveControl, systemSetupControl};
}

// Each section is tested on its own, so a refused one does not keep the later ones from being
// applied. Math runs last: its rows are checked against the units and channels found after the
// channel step.
void DataUnpack::applySteps()
{
    // A section that is no object is refused whole (logged).
    if (readable(QStringLiteral("unit")))
        settingUnitControl();
    if (readable(QStringLiteral("record")))
        settingRecordControl();
    readable(QStringLiteral("unitChData")); // the channel screens are refreshed all the same
    unitChData();
    if (readable(kTrigger))
        settingTrigger();
    if (readable(kAlarm))
        settingAlarm();
    if (readable(kMath))
        settingMath();
}

void DataUnpack::settingUnitControl()
{
    unitRows(QStringLiteral("unit"));
}

void DataUnpack::settingRecordControl()
{
    recordSettings(QStringLiteral("record"), QStringLiteral("recordInterval"));
}

void DataUnpack::settingTrigger()
{
    triggerSwitches(kTrigger);
    // A part the document lacks stays as it is.
    QList<int> parts = preTrigNow();
    // takePreTrig works on a copy of the present parts, so those it does not write go back
    // unchanged through setPreTrig. When preTrigHeld returns true, the parts are not read at all
    // and nothing is set.
    if (!preTrigHeld(kTrigger) && takePreTrig(kTrigger, &parts))
        setPreTrig(parts);
    triggerConditions(kTrigger);
}

void DataUnpack::settingAlarm()
{
    AlarmControl *a = mControls.alarm;
    applyBool(kAlarm, QStringLiteral("alarmSwitch"), a, &AlarmControl::setAlarmSwitch);
    applyBool(kAlarm, QStringLiteral("alarmHold"), a, &AlarmControl::setAlarmHold);
    applyBool(kAlarm, QStringLiteral("alarmBuzzer"), a, &AlarmControl::setAlarmBuzzer);
    applyInt(kAlarm, QStringLiteral("alarmHistory"), a, &AlarmControl::setAlarmHistory,
        SettingsInput::kAlarmHistory);

    // Each condition as the page sets it, one alarm number at a time; an
    // alarm number the list does not reach keeps its condition.
    const QString condKey = QStringLiteral("alarmCond");
    QJsonValue conditions;
    if (member(kAlarm, condKey, RemoteJson::Kind::List, &conditions)) {
        const QJsonArray sent = conditions.toArray();
        const QList<int> current = a->getAlarmCond();
        QList<int> list;
        // value(i) yields 0 past the end of the current list, so the new list has eight entries
        // even if the control holds fewer, and list[i] below stays in range.
        for (int i = 0; i < kAlarmNumbers; ++i)
            list << current.value(i);
        for (int i = 0; i < qMin(sent.size(), kAlarmNumbers); ++i) {
            const QString at = QStringLiteral("%1[%2]").arg(condKey).arg(i);
            const QJsonValue value = sent.at(i);
            // With three entries sent and a text at index 1, entries 0 and 2 are tried, entry 1
            // keeps its condition, and 3 to 7 are not reached.
            if (!fits(kAlarm, at, value, RemoteJson::Kind::Number))
                continue;
            int chosen = 0;
            if (choiceOf(value, SettingsInput::kCondition, &chosen))
                list[i] = chosen;
            else
                refuse(kAlarm, at, value, wholeMisfit(value, SettingsInput::kCondition));
        }
        ignoredAfter(kAlarm, condKey, sent, kAlarmNumbers);
        a->setAlarmCond(list);
    }

    // In memory only: the alarm control does not store it.
    const QString numbersKey = QStringLiteral("alarm1To8");
    QJsonValue numbers;
    if (member(kAlarm, numbersKey, RemoteJson::Kind::List, &numbers)) {
        const QList<Field> fields = {
            { "color", RemoteJson::Kind::Text,
                [](const QJsonValue &v, const QJsonObject &) {
                    return isColourText(v.toString());
                },
                "not a colour",
                // Stored as the channels' colours are: "#" and six digits.
                [](const QJsonValue &v) {
                    // Equality with the held colour is tested on the text as sent, so "red" over a
                    // held "#ff0000" still goes on to the check and, if accepted, is converted
                    // here.
                    return QJsonValue(ChannelJson::colorText(QColor(v.toString())));
                } },
            { "filter", RemoteJson::Kind::Number,
                [](const QJsonValue &v, const QJsonObject &) {
                    int index = 0;
                    // The index means something only once choiceOf has succeeded, so that test
                    // must stand before the lookup in ALARM_FILTER.
                    return choiceOf(v, { 0, 0xFFFF }, &index) && ALARM_FILTER.contains(index);
                },
                "not one of the filter's choices" },
        };
        QJsonArray current = a->getAlarm1To8();
        // takeRows goes no further than the table it is given, so missing rows are added first;
        // without them a document could not set those alarm numbers.
        while (current.size() < kAlarmNumbers)
            current.append(QJsonObject { { QStringLiteral("filter"), 0 } });
        a->setAlarm1To8(takeRows(kAlarm, numbersKey, numbers.toArray(), current, fields));
    }
}

QJsonArray DataUnpack::takeRows(const QString &section, const QString &key, const QJsonArray &sent,
    QJsonArray current, const QList<Field> &fields)
{
    // Walks the shorter of the two lists: four rows sent to a table of ten touch rows 0 to 3, and
    // the other six come back unchanged.
    for (int i = 0; i < qMin(sent.size(), current.size()); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(key).arg(i);
        if (!fits(section, at, sent.at(i), RemoteJson::Kind::Object))
            continue;
        const QJsonObject row = sent.at(i).toObject();
        QJsonObject taken = current.at(i).toObject();
        for (const Field &field : fields) {
            const QString name = QLatin1String(field.key);
            const QJsonValue value = row.value(name);
            // An entry equal to the one held is kept as it is, offered or not.
            if (value.isUndefined() || value == taken.value(name))
                continue;
            const QString where = at + QLatin1Char('/') + name;
            if (!fits(section, where, value, field.kind))
                continue;
            // The check sees the row as taken so far, not as sent, so a field is judged against
            // the earlier fields already accepted. The order of the field list is therefore part
            // of the rule.
            if (!field.offered(value, taken)) {
                refuse(section, where, value, QLatin1String(field.why));
                continue;
            }
            taken.insert(name, field.stored ? field.stored(value) : value);
        }
        current[i] = taken;
    }
    ignoredAfter(section, key, sent, current.size());
    return current;
}

void DataUnpack::settingMath()
{
    OperationControl *o = mControls.operation;
    OperationModel &model = o->mOperationModel;
    // In memory only. A table of another length is not the calculation
    // table: its model takes only the ten rows whole.
    const QString rowsKey = QStringLiteral("mNumericalArgs");
    QJsonValue rows;
    if (member(kMath, rowsKey, RemoteJson::Kind::List, &rows)) {
        if (rows.toArray().size() != OperationModel::kRows) {
            refuse(kMath, rowsKey, rows, "not the table's ten rows");
        } else {
            // Makes the check for an index into a label list: with five labels, 0 to 4 are the
            // choices. The count is captured by value because the returned check outlives this
            // call.
            const auto choice = [](int count) {
                return [count](const QJsonValue &v, const QJsonObject &) {
                    int i = 0;
                    return choiceOf(v, { 0, count - 1 }, &i);
                };
            };
            // The page offers the units with channels on, and their channels.
            const QStringList units = o->getAllUnitName();
            const auto channels = [&model](const QString &unit) {
                const QStringList chs = model.getChOfUnit(unit);
                return chs.isEmpty() ? QStringList { QString() } : chs;
            };
            // targetUnit must stand before targetChName. If a row holds Unit1 and the document
            // sends Unit2 with a new channel, the unit is taken first and the channel is looked up
            // in Unit2; if Unit2 is refused, it is looked up in Unit1.
            const QList<Field> fields = {
                { "type", RemoteJson::Kind::Number, choice(NUM_CALC_TYPE_LABEL.size()),
                    "not one of the calculation types" },
                { "targetUnit", RemoteJson::Kind::Text,
                    [&units](const QJsonValue &v, const QJsonObject &) {
                        return units.contains(v.toString());
                    },
                    "no unit with channels on" },
                { "targetChName", RemoteJson::Kind::Text,
                    [&channels](const QJsonValue &v, const QJsonObject &row) {
                        return channels(row.value(QLatin1String("targetUnit")).toString())
                            .contains(v.toString());
                    },
                    "not a channel of that unit" },
                { "threshold", RemoteJson::Kind::Number,
                    [](const QJsonValue &v, const QJsonObject &) {
                        return SettingsInput::isFinite(v.toDouble());
                    },
                    "not a finite number" },
                { "method", RemoteJson::Kind::Number, choice(NUM_CALC_METHOD_LABEL.size()),
                    "not one of the calculation methods" },
            };
            model.setAllNumArgs(
                takeRows(kMath, rowsKey, rows.toArray(), model.getAllNumArgs(), fields));
        }
    }
    // Comes after the table, so a calculation switched on by the same document finds the new rows.
    // It is applied even when the table was refused.
    applyBool(kMath, QStringLiteral("mNumCalcSwitch"), o, &OperationControl::setNumCalcSwitch);
}
