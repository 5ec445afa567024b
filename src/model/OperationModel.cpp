#include "model/OperationModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "data/BufferFileOpr.h"
#include "data/DataConversion.h"
#include "model/ChannelModel.h"
#include "model/TableValueModel.h"
#include "view/MessageWin.h"

#include <QDebug>
#include <QJsonObject>
#include <QMutexLocker>
#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace {

const QString kAllCh = QStringLiteral("ALL CH");
constexpr quint16 kWaveUnitId = 12;

// The existing entry of a per-run map; created at 0 when a channel has none
// (only outside a run's set-up: testStart creates every entry of the run).
template <typename T>
T &entry(QMap<QString, T> &map, const QString &key)
{
    auto it = map.find(key);
    if (it == map.end())
        it = map.insert(key, T());
    return it.value();
}

// One token of a formula: an operand or an operator. Formulas are evaluated
// on these, in fixed-size arrays, so a sample costs no allocation.
struct CalcToken
{
    char op = 0; // 0 operand; '+', '-', '*', '/', '(' or ')'
    double value = 0;
};
using TokenArray = QVarLengthArray<CalcToken, 32>;

char operatorOf(const QString &text)
{
    if (text.size() != 1)
        return 0;
    const char c = text.at(0).toLatin1();
    switch (c) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '(':
    case ')':
        return c;
    default:
        return 0;
    }
}

CalcToken tokenOf(const QVariant &v)
{
    CalcToken t;
    if (v.type() == QVariant::String)
        t.op = operatorOf(v.toString());
    if (!t.op)
        t.value = v.toDouble(); // a text that is no number reads 0
    return t;
}

int precedence(char op)
{
    switch (op) {
    case '+':
    case '-':
        return 0;
    case '*':
    case '/':
        return 1;
    default:
        return -1; // "(" on the stack
    }
}

float applyOperator(double left, double right, char op)
{
    switch (op) {
    case '+':
        return float(left + right);
    case '-':
        return float(left - right);
    case '*':
        return float(left * right);
    case '/':
        if (right == 0)
            return std::numeric_limits<float>::infinity();
        return float(left / right);
    default:
        return 0;
    }
}

// Shunting-yard: `out` gets the postfix form of `in` (brackets dropped);
// returns its length. `out` and the stack need room for `n` tokens.
int toPostfix(const CalcToken *in, int n, CalcToken *out)
{
    QVarLengthArray<char, 32> stack;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const CalcToken &t = in[i];
        switch (t.op) {
        case 0:
            out[count++] = t;
            break;
        case '(':
            stack.append('(');
            break;
        case ')':
            while (!stack.isEmpty() && stack.last() != '(') {
                out[count++].op = stack.last();
                stack.removeLast();
            }
            if (!stack.isEmpty())
                stack.removeLast();
            break;
        default:
            if (stack.isEmpty() || precedence(stack.last()) < precedence(t.op)) {
                stack.append(t.op);
                break;
            }
            // Equal precedence binds from left to right.
            while (!stack.isEmpty() && stack.last() != '('
                && precedence(stack.last()) >= precedence(t.op)) {
                out[count++].op = stack.last();
                stack.removeLast();
            }
            stack.append(t.op);
            break;
        }
    }
    while (!stack.isEmpty()) {
        out[count++].op = stack.last();
        stack.removeLast();
    }
    return count;
}

float evalPostfix(const CalcToken *in, int n)
{
    QVarLengthArray<float, 32> stack;
    for (int i = 0; i < n; ++i) {
        const CalcToken &t = in[i];
        if (!t.op) {
            stack.append(float(t.value));
            continue;
        }
        float right = 0;
        float left = 0;
        if (!stack.isEmpty()) {
            right = stack.last();
            stack.removeLast();
        }
        if (!stack.isEmpty()) {
            left = stack.last();
            stack.removeLast();
        }
        const float result = applyOperator(left, right, t.op);
        if (std::isinf(result))
            return result;
        stack.append(result);
    }
    return stack.isEmpty() ? 0.0f : stack.last();
}

bool near(double value, double marker, double tolerance)
{
    return std::fabs(value - marker) <= tolerance;
}

// Saved-name prefixes by calculation type (aggregation and integration carry
// their method); spelt as the numeric-result files have them.
QString savedPrefix(int type, int method)
{
    static const char *const names[] = { "", "Average ", "P-P ", "Maximum ", "Minmum ",
        "Time to max ", "Time to min ", "", "", "Usage ration ", "ON Time ", "OFF Time ",
        "ON Count ", "OFF Count " };
    if (type == 7)
        return QStringLiteral("Aggregation(%1) ").arg(NUM_CALC_METHOD_LABEL.at(method));
    if (type == 8)
        return QStringLiteral("Integration(%1) ").arg(NUM_CALC_METHOD_LABEL.at(method));
    return QString::fromLatin1(names[type]);
}

QString fixedUnit(int unitKind)
{
    switch (unitKind) {
    case 1:
        return QStringLiteral("s");
    case 2:
        return QStringLiteral("%");
    default:
        return QString();
    }
}

bool isThresholdType(int type)
{
    return type >= 9 && type <= 13;
}

} // namespace

QMutex OperationModel::waveOperationMutex;

// What the record task copies of a wave channel's settings: implicitly
// shared copies, so taking them allocates nothing.
struct OperationModel::WaveSettings
{
    int formulaType = 0;
    QVariantList tokens;
    QString target;
    int resetStart = 0;
    int resetTime = 0;
    int resetInterval = 60;
    int referenceTime = 0;
    int numberPoint = 1;
};

OperationModel::OperationModel(QObject *parent)
    : ModelBase(QStringLiteral("config/operation.conf"), parent)
{
    readFile();
}

OperationModel::~OperationModel() = default;

void OperationModel::setChannelModel(ChannelModel *model)
{
    mChannelModel = model;
    mUnits = model ? unitLookupOf(model) : UnitLookup();
    mWaveUnit = model ? model->modualMessage(kWaveUnitId) : QSharedPointer<UnitBase>();
}

void OperationModel::setBufferFileOpr(BufferFileOpr *buffer)
{
    mBufferFileOpr = buffer;
}

void OperationModel::setRecordInterval(double seconds)
{
    mRecordInterval.store(seconds);
    mRecordIntervalMs.store(wholeMs(seconds));
}

void OperationModel::setFirstSampleIndex(quint64 index)
{
    mFirstSampleIndex.store(index);
}

QSharedPointer<UnitBase> OperationModel::unitOf(const QString &chName) const
{
    const int unitId = chNameToUnitId(chName);
    if (!mChannelModel || unitId < 0)
        return {};
    return mChannelModel->modualMessage(quint16(unitId));
}

// ---- wave math --------------------------------------------------------------

bool OperationModel::readWaveSettings(const QString &chName, WaveSettings &s) const
{
    UnitBase *wave = mWaveUnit.data();
    if (!wave)
        return false;
    UnitReadLocker lock(wave);
    const ChMessage *rec = wave->channelMessage(chName);
    if (!rec || !rec->waveArgs)
        return false;
    const WaveClacArgs &a = *rec->waveArgs;
    s.formulaType = a.formulaType;
    s.tokens = a.fourOperList;
    s.target = a.targetChName;
    s.resetStart = a.resetStart;
    s.resetTime = a.resetTime;
    s.resetInterval = a.resetInterval;
    s.referenceTime = a.referenceTime;
    s.numberPoint = a.numberPoint;
    return true;
}

float OperationModel::waveOperation(const QString &chName, QMap<QString, float> &values)
{
    if (!mWaveUnit || values.isEmpty() || chName.isEmpty())
        return 0;
    WaveSettings s;
    if (!readWaveSettings(chName, s))
        return 0;
    if (s.formulaType >= 1 && s.formulaType <= 4) {
        if (s.target.isEmpty())
            return 0;
        float v = 0;
        {
            QMutexLocker lock(&waveOperationMutex);
            const auto it = values.constFind(s.target);
            if (it != values.constEnd())
                v = it.value();
        }
        if (s.formulaType == 3)
            return movingAverage(chName, s.target, s.numberPoint, v);
        return accumulate(chName, s, v);
    }
    if (s.formulaType == 0)
        return fourOperation(s, values);
    return 0;
}

float OperationModel::fourOperation(const WaveSettings &s, const QMap<QString, float> &values)
{
    const QVariantList &t = s.tokens;
    if (t.size() < 13 || t.at(1).toString().isEmpty())
        return 0;
    // (term1 op1 term2 op2 term3 op3 term4) op4 k5: the weighted terms
    // together, as the formula editor shows them, then op4 and k5.
    CalcToken infix[13];
    int n = 0;
    infix[n++].op = '(';
    for (int i = 0; i < 4; ++i) {
        const double k = t.at(3 * i).toDouble();
        float term = 0;
        {
            QMutexLocker lock(&waveOperationMutex);
            const auto it = values.constFind(t.at(3 * i + 1).toString());
            if (it != values.constEnd())
                term = float(k * double(it.value()));
        }
        infix[n++].value = term;
        if (i < 3)
            infix[n++] = tokenOf(t.at(3 * i + 2));
    }
    infix[n++].op = ')';
    infix[n++] = tokenOf(t.at(11));
    infix[n++] = tokenOf(t.at(12));
    CalcToken postfix[13];
    const int count = toPostfix(infix, n, postfix);
    return evalPostfix(postfix, count);
}

QList<QVariant> OperationModel::reversePolishNotation(const QList<QVariant> &infix)
{
    TokenArray in;
    for (const QVariant &v : infix)
        in.append(tokenOf(v));
    TokenArray out(in.size());
    const int count = toPostfix(in.constData(), in.size(), out.data());
    QList<QVariant> result;
    for (int i = 0; i < count; ++i) {
        const CalcToken &t = out.at(i);
        if (t.op)
            result.append(QString(QLatin1Char(t.op)));
        else
            result.append(t.value);
    }
    return result;
}

float OperationModel::fourOper(const QList<QVariant> &postfix)
{
    TokenArray in;
    for (const QVariant &v : postfix)
        in.append(tokenOf(v));
    return evalPostfix(in.constData(), in.size());
}

float OperationModel::towNumFourOperation(double left, double right, const QString &op)
{
    const char c = operatorOf(op);
    if (c == '(' || c == ')')
        return 0;
    return applyOperator(left, right, c);
}

bool OperationModel::resetDue(const QString &chName, const WaveSettings &s)
{
    bool clear = false;
    if (s.resetStart == 1) {
        int &trig = entry(mTrigState, chName);
        if (trig == 1) {
            clear = true;
            trig = 2;
        }
        if (trig != 2)
            return false; // before the trigger: no reset, clocks stay put
    } else if (s.resetStart != 0) {
        return false;
    }
    // The clocks count whole milliseconds, so "clock equals the interval"
    // holds exactly after interval ÷ T steps (and never when that quotient
    // is not whole).
    const qint64 step = mRecordIntervalMs.load();
    const qint64 interval = qint64(s.resetInterval) * 1000;
    const qint64 reference = qint64(s.referenceTime) * 1000;
    if (s.resetTime == 1) {
        qint64 &resetClock = entry(mResetClock, chName);
        if (resetClock == interval) {
            resetClock = 0;
            clear = true;
        }
        resetClock += step;
    } else if (s.resetTime == 2) {
        qint64 &resetClock = entry(mResetClock, chName);
        qint64 &refClock = entry(mRefClock, chName);
        if (refClock == reference) {
            resetClock = step;
            clear = true;
            refClock += step;
        } else if (refClock <= reference) {
            refClock += step;
        } else {
            if (resetClock == interval) {
                resetClock = 0;
                clear = true;
            }
            resetClock += step;
        }
    }
    return clear;
}

float OperationModel::accumulate(const QString &chName, const WaveSettings &s, float value)
{
    const bool clear = resetDue(chName, s);
    switch (s.formulaType) {
    case 1: {
        float &sum = entry(mAggregation, chName);
        if (clear)
            sum = 0;
        sum += value;
        return sum;
    }
    case 2: {
        float &sum = entry(mAvgSum, chName);
        int &wraps = entry(mAvgWraps, chName);
        int &count = entry(mAvgCount, chName);
        if (clear) {
            sum = 0;
            wraps = 0;
            count = 0;
        }
        sum += value;
        count += 1;
        // Whole units are taken out of the float sum, so that it keeps its
        // precision over long runs.
        if (sum >= float(mAvgWrapUnit)) {
            sum -= float(mAvgWrapUnit);
            wraps += 1;
        }
        return float((double(mAvgWrapUnit) * wraps + sum) / count);
    }
    default: {
        float &integral = entry(mIntegration, chName);
        if (clear)
            integral = 0;
        integral = float(double(integral) + double(value) * mRecordInterval.load());
        return integral;
    }
    }
}

float OperationModel::accumulateAs(const QString &chName, int formulaType, float value)
{
    WaveSettings s;
    readWaveSettings(chName, s);
    s.formulaType = formulaType;
    return accumulate(chName, s, value);
}

float OperationModel::aggragationOper(const QString &chName, float value)
{
    return accumulateAs(chName, 1, value);
}

float OperationModel::simpleAverageOper(const QString &chName, float value)
{
    return accumulateAs(chName, 2, value);
}

float OperationModel::integrationOper(const QString &chName, float value)
{
    return accumulateAs(chName, 4, value);
}

float OperationModel::movingAverageOper(const QString &chName, float value)
{
    WaveSettings s;
    if (!readWaveSettings(chName, s))
        return 0;
    return movingAverage(chName, s.target, s.numberPoint, value);
}

float OperationModel::movingAverage(
    const QString &chName, const QString &source, int points, float value)
{
    const QSharedPointer<UnitBase> unit = unitOf(source);
    if (!unit)
        return 0;
    QQueue<float> &window = entry(mMovingWindow, chName);
    {
        UnitReadLocker lock(unit.data());
        const ChMessage *rec = unit->channelMessage(source);
        if (!rec)
            return 0;
        // A legal value after marker values starts the window afresh.
        if (!window.isEmpty() && filterIllegalValue(rec, value)
            && !filterIllegalValue(rec, window.last()))
            window.erase(window.begin(), window.end()); // keeps the reserved room
    }
    window.enqueue(value);
    if (window.size() > points)
        window.dequeue();
    double sum = 0;
    for (float v : window)
        sum += v;
    qDebug() << "movingAverageOper" << value << sum << window.size();
    return float(sum / window.size());
}

bool OperationModel::filterIllegalValue(const ChMessage *rec, double x)
{
    if (!rec)
        return false;
    using DC = DataConversion;
    const int type = rec->inputType;
    if (type == InputType::Voltage) {
        if (!rec->voltage)
            return false;
        const double r = rec->voltage->range;
        if (r == 0)
            return !near(x, DC::kVolt15NoData, 1e-6);
        if (x >= -r && x <= r)
            return true;
        return !near(x, DC::kVoltNoDataFactor * r, 1e-7 * r);
    }
    if (type == InputType::Tc) {
        if (!rec->tc)
            return false;
        const double r = std::min(std::trunc(rec->tc->range), 1000.0);
        return !near(x, DC::kNoDataFactor * r, 1e-4) && !near(x, DC::kBurnOutFactor * r, 1e-4);
    }
    if (type == InputType::Humidity) {
        if (!rec->humidity)
            return false;
        const double r = rec->humidity->range;
        if (x >= -r && x <= r)
            return true;
        return !near(x, DC::kHumNoData, 1e-4);
    }
    return true;
}

void OperationModel::setTrigState(int state)
{
    if (mWaveUnit) {
        for (const QString &ch : mWaveUnit->channelName())
            entry(mTrigState, ch) = state;
        return;
    }
    for (int &s : mTrigState)
        s = state;
}

QString OperationModel::getCurFurmulaLabel(ChMessage *chMessage)
{
    if (!chMessage || !chMessage->waveArgs)
        return QString();
    UnitBase *wave = mWaveUnit.data();
    WaveClacArgs &a = *chMessage->waveArgs;
    qInfo() << "getCurFurmulaLabel" << a.targetChName;
    static const char *const names[] = { "Aggregation(", "Simple Average(", "Moving Average(",
        "Integration(" };
    if (a.formulaType < 1 || a.formulaType > 4)
        return QStringLiteral("");
    const QString label
        = QString::fromLatin1(names[a.formulaType - 1]) + a.targetChName + QLatin1Char(')');
    if (wave) {
        UnitWriteLocker lock(wave);
        a.formula = label;
    } else {
        a.formula = label;
    }
    return label;
}

// ---- run start and end ------------------------------------------------------

void OperationModel::testStart()
{
    const qint64 start = -mRecordIntervalMs.load();
    mFirstSampleIndex.store(0);
    if (mWaveUnit) {
        for (const QString &ch : mWaveUnit->channelName()) {
            mRefClock[ch] = start;
            mResetClock[ch] = start;
            mAggregation[ch] = 0;
            mAvgSum[ch] = 0;
            mAvgWraps[ch] = 0;
            mAvgCount[ch] = 0;
            mIntegration[ch] = 0;
            mTrigState[ch] = 0;
            QQueue<float> &window = mMovingWindow[ch];
            window.clear();
            window.reserve(600);
        }
    }

    QMutexLocker lock(&mMutex);
    mStats.clear();
    mRunChs = chOpensSnapshot();
    for (const QString &ch : qAsConst(mRunChs)) {
        ChannelStats stats;
        stats.slot = UnitSlot(ch);
        mStats.insert(ch, stats);
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        UnitWriteLocker write(unit.data());
        ChMessage *rec = unit->channelMessage(ch);
        if (!rec)
            continue;
        rec->stateId = 0;
        rec->currentValue = 0;
        rec->average = 0;
        rec->peakToPeak = 0;
        rec->maximum = 0;
        rec->minimum = 0;
        rec->timeToMax = 0;
        rec->timeToMin = 0;
        rec->aggregation.fill(0);
        rec->integration.fill(0);
        rec->calcSlots.fill(CalcSlot());
    }
}

void OperationModel::testStop()
{
    mRefClock.clear();
    mResetClock.clear();
    mAggregation.clear();
    mAvgSum.clear();
    mAvgWraps.clear();
    mAvgCount.clear();
    mMovingWindow.clear();
    mTrigState.clear();
    // The integrals stay until the next start.
    QMutexLocker lock(&mMutex);
    for (ChannelStats &stats : mStats)
        stats.sum = 0;
}

// ---- statistics ---------------------------------------------------------------

void OperationModel::dataOperation(const QString &chName, double x)
{
    const QSharedPointer<UnitBase> unit = unitOf(chName);
    if (!unit)
        return;
    QMutexLocker lock(&mMutex);
    UnitWriteLocker write(unit.data());
    ChMessage *rec = unit->channelMessage(chName);
    if (!rec)
        return;
    statisticsOn(rec, chName, x, entry(mStats, chName));
}

void OperationModel::dataOperation(const QMap<QString, float> &sample)
{
    QMutexLocker lock(&mMutex);
    UnitWalk<UnitWriteLocker> walk(mUnits, mEpochs);
    // The sample and the statistics are both sorted by name: one pass pairs
    // them (a channel without statistics gets them at 0, as entry() does).
    // The pass runs from the last name to the first: the alarm evaluation
    // walks the same units from the front at the same time, and the two
    // then meet at one unit's lock instead of at every unit's.
    auto next = mStats.end(); // the statistics after the sample's channel
    for (auto it = sample.constEnd(); it != sample.constBegin();) {
        --it;
        const QString &name = it.key();
        while (next != mStats.begin()) {
            const QString &key = std::prev(next).key();
            if (key == name || key < name)
                break;
            --next;
        }
        auto stats = mStats.end();
        if (next != mStats.begin() && std::prev(next).key() == name) {
            stats = std::prev(next);
        } else {
            UnitSlot slot(name);
            if (slot.unitId < 0 || !walk.record(slot))
                continue;
            stats = mStats.insert(next, name, ChannelStats());
        }
        next = stats;
        ChannelStats &st = stats.value();
        if (st.slot.name.isEmpty())
            st.slot = UnitSlot(name);
        if (st.slot.unitId < 0)
            continue;
        if (ChMessage *rec = walk.record(st.slot))
            statisticsOn(rec, name, double(it.value()), st);
    }
}

void OperationModel::statisticsOn(ChMessage *rec, const QString &chName, double x, ChannelStats &st)
{
    rec->currentValue = x;
    const bool legal = chName.startsWith(QLatin1Char('W')) || filterIllegalValue(rec, x);
    if (!legal) {
        ++st.invalid;
        return;
    }
    st.haveValid = true;
    st.sum += x;
    ++st.valid;
    const int valid = st.valid;
    const int invalid = st.invalid;
    rec->average = st.sum / valid;
    const double interval = mRecordInterval.load();
    if (valid == 1) {
        rec->maximum = x;
        rec->minimum = x;
    } else {
        // The sample's position among all samples of the channel in the run.
        const double at = double(valid + invalid - 1) * interval;
        if (x > rec->maximum) {
            rec->maximum = x;
            rec->timeToMax = at;
        }
        if (x < rec->minimum) {
            rec->minimum = x;
            rec->timeToMin = at;
        }
    }
    const double span = rec->maximum - rec->minimum;
    rec->peakToPeak = (rec->maximum == rec->minimum || span < 0.001) ? 0 : span;
    rec->aggregation[0] += x;
    rec->integration[0] += x * interval;
    if (x > 0) {
        rec->aggregation[1] += x;
        rec->integration[1] += x * interval;
    } else {
        rec->aggregation[2] += x;
        rec->integration[2] += x * interval;
    }
    rec->aggregation[3] += std::fabs(x);
    rec->integration[3] += std::fabs(x) * interval;
    if (mNumCalcSwitch.load())
        thresholdCalcOn(rec, chName, float(x), valid);
}

void OperationModel::thresholdCalc(const QString &chName, float value)
{
    const QSharedPointer<UnitBase> unit = unitOf(chName);
    if (!unit)
        return;
    QMutexLocker lock(&mMutex);
    UnitWriteLocker write(unit.data());
    thresholdCalcOn(unit->channelMessage(chName), chName, value, mStats.value(chName).valid);
}

void OperationModel::thresholdCalcOn(ChMessage *rec, const QString &chName, float x, int valid)
{
    if (!rec)
        return;
    const double interval = mRecordInterval.load();
    for (int r = 0; r < kRows; ++r) {
        const NumericalArgs &row = mNumArgs[r];
        if (!isThresholdType(row.type))
            continue;
        if (row.targetUnit != kAllCh && row.targetChName != chName)
            continue;
        CalcSlot &slot = rec->calcSlots[size_t(r)];
        if (double(x) > row.threshold) {
            slot.onTime += interval;
            slot.onCount += 1;
        } else {
            slot.offTime += interval;
            slot.offCount += 1;
        }
        slot.usageRatio = valid > 0 ? slot.onCount / valid * 100 : 0;
    }
}

void OperationModel::displayUnit(
    UnitBase *unit, const QString &chName, const ChMessage *rec, QString &units, double &divisor)
{
    divisor = 1;
    units.clear();
    if (chName.isEmpty() || chName.startsWith(QLatin1Char('W'))) {
        if (rec && rec->waveArgs)
            units = rec->waveArgs->units;
        return;
    }
    if (const DisplayArg *display = unit->getDisplayOfInput(chName, -1)) {
        units = display->units;
        divisor = unitDivisor(units);
    }
}

bool OperationModel::rowResult(
    const NumericalArgs &row, int r, const ChMessage *rec, double &value, int &unitKind)
{
    const bool methodOk = row.method >= 0 && row.method <= 3;
    const CalcSlot &slot = rec->calcSlots[size_t(r)];
    unitKind = 0;
    switch (row.type) {
    case 1:
        value = rec->average;
        return true;
    case 2:
        value = rec->peakToPeak;
        return true;
    case 3:
        value = rec->maximum;
        return true;
    case 4:
        value = rec->minimum;
        return true;
    case 5:
        value = rec->timeToMax;
        unitKind = 1;
        return true;
    case 6:
        value = rec->timeToMin;
        unitKind = 1;
        return true;
    case 7:
        if (!methodOk)
            return false;
        value = rec->aggregation[size_t(row.method)];
        return true;
    case 8:
        if (!methodOk)
            return false;
        value = rec->integration[size_t(row.method)];
        unitKind = 3;
        return true;
    case 9:
        value = slot.usageRatio;
        unitKind = 2;
        return true;
    case 10:
        value = slot.onTime;
        unitKind = 1;
        return true;
    case 11:
        value = slot.offTime;
        unitKind = 1;
        return true;
    case 12:
        value = slot.onCount;
        unitKind = 3;
        return true;
    case 13:
        value = slot.offCount;
        unitKind = 3;
        return true;
    default:
        return false;
    }
}

void OperationModel::instantData()
{
    TableValueModel *table = TableValueModel::getInstance();
    const QStringList open = chOpensSnapshot();
    QMutexLocker lock(&mMutex);
    QString units;
    double divisor = 1;
    for (int i = 0; i < open.size(); ++i) {
        const QString &ch = open.at(i);
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        UnitReadLocker read(unit.data());
        const ChMessage *rec = unit->channelMessage(ch);
        if (!rec || rec->stateId != 0)
            continue;
        displayUnit(unit.data(), ch, rec, units, divisor);
        table->showSymbol(chNameToUnitId(ch), i, 1, rec, rec->currentValue, divisor, units);
        if (!mStats.value(ch).haveValid)
            continue;
        table->changeVal(i, 2, rec->maximum, divisor, units);
        table->changeVal(i, 3, rec->minimum, divisor, units);
        table->changeVal(i, 4, rec->average, divisor, units);
        table->changeVal(i, 5, rec->peakToPeak, divisor, units);
    }
}

void OperationModel::numCalcData()
{
    if (!mNumCalcSwitch.load())
        return;
    TableValueModel *table = TableValueModel::getInstance();
    const QStringList open = chOpensSnapshot();
    QMutexLocker lock(&mMutex);
    QString units;
    double divisor = 1;
    for (int i = 0; i < open.size(); ++i) {
        const QString &ch = open.at(i);
        if (!mStats.value(ch).haveValid)
            continue;
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        UnitReadLocker read(unit.data());
        const ChMessage *rec = unit->channelMessage(ch);
        if (!rec || rec->stateId != 0)
            continue;
        displayUnit(unit.data(), ch, rec, units, divisor);
        for (int r = 0; r < kRows; ++r) {
            const NumericalArgs &row = mNumArgs[r];
            if (row.targetUnit != kAllCh && row.targetChName != ch)
                continue;
            double value = 0;
            int kind = 0;
            if (!rowResult(row, r, rec, value, kind))
                continue;
            if (kind == 0)
                table->changeVal(i, 9 + r, value, divisor, units);
            else
                table->changeVal(i, 9 + r, value, 1, fixedUnit(kind));
        }
    }
}

void OperationModel::setNumCalcSwitch(bool on)
{
    QMutexLocker lock(&mMutex);
    mNumCalcSwitch.store(on);
    if (on)
        return;
    TableValueModel *table = TableValueModel::getInstance();
    const int rows = table->rowCount();
    for (int i = 0; i < rows; ++i)
        for (int c = 9; c < TableValueModel::kColumns; ++c)
            table->changeVal(i, c, QStringLiteral("-"));
}

void OperationModel::manualCalc()
{
    if (!mNumCalcSwitch.load())
        return;
    MessageWin::getInstance(MSG_CALCULATING)->showWin();
    const quint64 first = mFirstSampleIndex.load();
    QStringList channels;
    {
        QMutexLocker lock(&mMutex);
        channels = mRunChs;
    }
    // One channel at a time under the statistics lock, taken only now that
    // the busy window (which turns the event loop) is up.
    for (const QString &ch : qAsConst(channels)) {
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        QMutexLocker lock(&mMutex);
        {
            UnitWriteLocker write(unit.data());
            ChMessage *rec = unit->channelMessage(ch);
            if (!rec)
                continue;
            rec->calcSlots.fill(CalcSlot());
        }
        if (!mBufferFileOpr)
            continue;
        const bool wave = ch.startsWith(QLatin1Char('W'));
        const ChannelStats stats = mStats.value(ch);
        const quint64 samples = quint64(stats.valid) + quint64(stats.invalid);
        for (quint64 n = 0; n < samples; ++n) {
            const float x = mBufferFileOpr->getData(ch, first + n);
            UnitWriteLocker write(unit.data());
            ChMessage *rec = unit->channelMessage(ch);
            if (wave || filterIllegalValue(rec, x))
                thresholdCalcOn(rec, ch, x, stats.valid);
        }
    }
    MessageWin::getInstance(MSG_CALCULATING)->closeWin();
}

void OperationModel::stateIdAddOne()
{
    qInfo() << "=======================";
    qInfo() << "stateIdAddOne";
    const QMap<QString, bool> channels = channelsSnapshot();
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
        const QSharedPointer<UnitBase> unit = unitOf(it.key());
        if (!unit)
            continue;
        UnitWriteLocker write(unit.data());
        if (ChMessage *rec = unit->channelMessage(it.key()))
            rec->stateId += 1;
    }
}

void OperationModel::stateIdSetZero()
{
    for (const QString &ch : chOpensSnapshot()) {
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        UnitWriteLocker write(unit.data());
        if (ChMessage *rec = unit->channelMessage(ch))
            rec->stateId = 0;
    }
}

// ---- results of the run ---------------------------------------------------

void OperationModel::walkResults(const ResultVisitor &visit)
{
    QMutexLocker lock(&mMutex);
    for (int r = 0; r < kRows; ++r) {
        const NumericalArgs &row = mNumArgs[r];
        for (const QString &ch : qAsConst(mRunChs)) {
            if (row.targetUnit != kAllCh && row.targetChName != ch)
                continue;
            const QSharedPointer<UnitBase> unit = unitOf(ch);
            if (!unit)
                continue;
            UnitReadLocker read(unit.data());
            const ChMessage *rec = unit->channelMessage(ch);
            if (!rec)
                continue;
            double value = 0;
            int kind = 0;
            if (rowResult(row, r, rec, value, kind))
                visit(row, ch, unit.data(), rec, value, kind);
        }
    }
}

QPair<QStringList, QStringList> OperationModel::saveNumCalcNameAndUnits()
{
    QPair<QStringList, QStringList> result;
    walkResults([&](const NumericalArgs &row, const QString &ch, UnitBase *unit,
                    const ChMessage *rec, double, int kind) {
        QString units;
        double divisor = 1;
        if (kind == 0)
            displayUnit(unit, ch, rec, units, divisor);
        else
            units = fixedUnit(kind);
        result.first << savedPrefix(row.type, row.method) + ch;
        result.second << units;
    });
    return result;
}

QList<double> OperationModel::saveNumCalcVal()
{
    QList<double> values;
    walkResults([&](const NumericalArgs &, const QString &ch, UnitBase *, const ChMessage *,
                    double value, int) {
        // A channel without a legal sample in the run has no result.
        if (!ch.startsWith(QLatin1Char('W')) && !mStats.value(ch).haveValid)
            value = std::numeric_limits<double>::quiet_NaN();
        values << value;
    });
    return values;
}

// ---- the table and its JSON forms --------------------------------------

void OperationModel::chChange(QMap<QString, QStringList> unitChs, QStringList units)
{
    QStringList all;
    {
        QMutexLocker lock(&mMutex);
        mUnitChs = unitChs;
        units.prepend(kAllCh);
        mAllUnitName = units;
        all = mAllUnitName;
    }
    emit sigAllUnitName(all);
}

QStringList OperationModel::getChOfUnit(const QString &unit) const
{
    return mUnitChs.value(unit);
}

QStringList OperationModel::getAllChName() const
{
    QStringList names;
    for (const QString &ch : chOpensSnapshot()) {
        if (!ch.startsWith(QLatin1Char('W')) && !ch.startsWith(QLatin1Char('P')))
            names << ch;
    }
    chSort(names);
    return names;
}

int OperationModel::checkedType(int type)
{
    // A peer or a file may send any number; it never indexes the label table.
    return (type >= 0 && type < NUM_CALC_TYPE_LABEL.size()) ? type : 0;
}

void OperationModel::updataArgsOfNum()
{
    QMutexLocker lock(&mMutex);
    updataArgsOfNumLocked();
}

void OperationModel::updataArgsOfNumLocked()
{
    for (NumericalArgs &row : mNumArgs) {
        if (row.targetUnit == kAllCh) {
            row.targetChName.clear();
        } else if (mAllUnitName.contains(row.targetUnit)) {
            const QStringList chs = getChOfUnit(row.targetUnit);
            if (chs.isEmpty())
                row.targetChName.clear();
            else if (!chs.contains(row.targetChName))
                row.targetChName = chs.first();
        } else {
            row.targetUnit = kAllCh;
            row.targetChName.clear();
        }
    }
}

QJsonArray OperationModel::numArgsToJsonArray(NumericalArgs *rows)
{
    QMutexLocker lock(&mMutex);
    updataArgsOfNumLocked();
    QJsonArray array;
    for (int r = 0; r < kRows; ++r) {
        const NumericalArgs &row = rows[r];
        const int type = checkedType(row.type);
        QJsonObject obj { { QStringLiteral("type"), type } };
        if (type != 0) {
            const int unitIndex = mAllUnitName.indexOf(row.targetUnit);
            obj.insert(QStringLiteral("targetUnit"), unitIndex);
            if (unitIndex != 0) {
                const QStringList chs = getChOfUnit(row.targetUnit);
                obj.insert(QStringLiteral("allChName"), QJsonArray::fromStringList(chs));
                obj.insert(QStringLiteral("targetChName"), chs.indexOf(row.targetChName));
            }
            const QString &label = NUM_CALC_TYPE_LABEL.at(type);
            if (label == QLatin1String("Usage Ratio") || label == QLatin1String("ON Time")
                || label == QLatin1String("OFF Time") || label == QLatin1String("ON Count")
                || label == QLatin1String("OFF Count"))
                obj.insert(QStringLiteral("threshold"), row.threshold);
            if (label == QLatin1String("Aggregation") || label == QLatin1String("Integration"))
                obj.insert(QStringLiteral("method"), row.method);
        }
        array.append(obj);
    }
    return array;
}

void OperationModel::jsonArrayToNumArgs(const QJsonArray &array, NumericalArgs *rows)
{
    QMutexLocker lock(&mMutex);
    for (int r = 0; r < kRows; ++r) {
        const QJsonObject obj = array.at(r).toObject();
        NumericalArgs &row = rows[r];
        if (obj.contains(QStringLiteral("type")))
            row.type = checkedType(obj.value(QStringLiteral("type")).toInt());
        if (obj.contains(QStringLiteral("threshold")))
            row.threshold = obj.value(QStringLiteral("threshold")).toDouble();
        if (obj.contains(QStringLiteral("method")))
            row.method = obj.value(QStringLiteral("method")).toInt();
    }
}

QJsonArray OperationModel::getAllNumArgs()
{
    QMutexLocker lock(&mMutex);
    QJsonArray array;
    for (const NumericalArgs &row : mNumArgs) {
        array.append(QJsonObject {
            { QStringLiteral("type"), row.type },
            { QStringLiteral("targetUnit"), row.targetUnit },
            { QStringLiteral("targetChName"), row.targetChName },
            { QStringLiteral("threshold"), row.threshold },
            { QStringLiteral("method"), row.method },
        });
    }
    return array;
}

void OperationModel::setAllNumArgs(const QJsonArray &array)
{
    if (array.size() != kRows)
        return;
    {
        QMutexLocker lock(&mMutex);
        for (int r = 0; r < kRows; ++r) {
            const QJsonObject obj = array.at(r).toObject();
            NumericalArgs &row = mNumArgs[r];
            row.type = checkedType(obj.value(QStringLiteral("type")).toInt());
            row.targetUnit = obj.value(QStringLiteral("targetUnit")).toString();
            row.targetChName = obj.value(QStringLiteral("targetChName")).toString();
            row.threshold = obj.value(QStringLiteral("threshold")).toDouble();
            row.method = obj.value(QStringLiteral("method")).toInt();
        }
    }
    emit sigNumArgsInit();
}

NumericalArgs OperationModel::numArgs(int row)
{
    QMutexLocker lock(&mMutex);
    return (row >= 0 && row < kRows) ? mNumArgs[row] : NumericalArgs();
}

void OperationModel::setNumArgs(int row, const NumericalArgs &args)
{
    if (row < 0 || row >= kRows)
        return;
    QMutexLocker lock(&mMutex);
    mNumArgs[row] = args;
    mNumArgs[row].type = checkedType(args.type);
}
