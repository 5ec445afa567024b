/*
 * Computes the wave-math channels one sample at a time from a map of channel values, and resets
 * their running state at a run's start and end. waveOperation copies a channel's settings under
 * the unit's read lock, then branches: a four-term formula goes through an infix-to-postfix
 * evaluator, the other types go to accumulators kept per channel name. The record interval must be
 * set before testStart, whose clocks begin one interval below zero. A sum, average or integral
 * call also advances its channel's reset clocks, so it has to run once per sample.
 */
#include "model/OperationModel.h"

#include "GlobalConst.h"
#include "Globals.h"
#include "base/UnitBase.h"
#include "data/DataConversion.h"
#include "model/ChannelModel.h"

#include <QDebug>
#include <QMutexLocker>
#include <QVarLengthArray>

#include <cmath>
#include <limits>

// The wave math of a run: the values of the wave-math channels, sample by
// sample, and the run's start and end. The statistics and the numerical
// calculation table are in OperationModelCalc.cpp.

namespace {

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

// Gives 0 for a text that is not exactly one of the six signs: "-" is an operator, while "-5"
// stays an operand.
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

// The open bracket ranks below both levels, so the first operator after it is pushed and none is
// popped across it.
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

// Works in double and rounds the result to float. A zero divisor gives plus infinity whatever the
// sign of the left side, and evalPostfix stops on it.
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
    // 2 + 3 * 4 comes out as 2 3 4 * +, because * outranks the waiting + and goes on top of it. 8
    // - 3 - 2 comes out as 8 3 - 2 -, because the waiting operator of equal rank is released
    // first.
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
                // Only op is written; the value left in the slot does not matter, as the evaluator
                // looks at op first.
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

// Each operator replaces the top two numbers by its result. A missing operand counts 0, so 5
// followed by "-" gives 0 - 5 = -5. An infinite result is returned at once, since going on could
// hide it: 1 divided by infinity is 0.
float evalPostfix(const CalcToken *in, int n)
{
    QVarLengthArray<float, 32> stack;
    for (int i = 0; i < n; ++i) {
        const CalcToken &t = in[i];
        if (!t.op) {
            stack.append(float(t.value));
            continue;
        }
        // The right operand was pushed last and so comes off first; the other way round, 8 - 3
        // would give -5.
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

} // namespace

// Held only for lookups in the value map that a caller passes in. It is not recursive, so a thread
// that holds it must not call waveOperation.
QMutex OperationModel::waveOperationMutex;

// What the record task copies of a wave channel's settings: implicitly
// shared copies, so taking them allocates nothing.
struct OperationModel::WaveSettings
{
    // 0 four-term formula, 1 sum, 2 average, 3 moving average, 4 integral.
    int formulaType = 0;
    QVariantList tokens;
    QString target;
    // 0 lets the resets run from the start, 1 only after the trigger; with another value resetDue
    // never resets.
    int resetStart = 0;
    // 1 resets at each interval, 2 at the reference time and then at each interval; with other
    // values no clock runs and only the trigger can clear.
    int resetTime = 0;
    // In seconds, like referenceTime; resetDue turns both into milliseconds.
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

// The wave unit is looked up once and kept. A null model drops it, and waveOperation then returns
// 0.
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

// Kept in two forms: seconds scale the integral, whole milliseconds drive the reset clocks, which
// are compared for equality.
void OperationModel::setRecordInterval(double seconds)
{
    mRecordInterval.store(seconds);
    mRecordIntervalMs.store(wholeMs(seconds));
}

// testStart puts this back to 0, so an index stored before that call is lost.
void OperationModel::setFirstSampleIndex(quint64 index)
{
    mFirstSampleIndex.store(index);
}

// Null without a channel model or for a name that maps to no unit, so callers test the result
// before they lock it.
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
    // On false, s keeps what the caller put in it; accumulateAs relies on that and goes on with
    // the defaults.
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

// Returns 0 when there is nothing to compute from: no wave unit, no settings, an empty map or no
// target. A target that the map lacks enters as 0 and still counts as a sample.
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
            // Released before the accumulators run, so it is not held while movingAverage takes a
            // unit's lock.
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
    // The tokens hold weight, channel and operator in threes, at 3i, 3i + 1 and 3i + 2, then op4
    // at 11 and k5 at 12. An empty first channel name makes the whole formula 0.
    if (t.size() < 13 || t.at(1).toString().isEmpty())
        return 0;
    // (term1 op1 term2 op2 term3 op3 term4) op4 k5: the weighted terms
    // together, as the formula editor shows them, then op4 and k5.
    CalcToken infix[13];
    // The weights are multiplied in beforehand, so eleven tokens are enough. With weight 2 on a
    // channel reading 3, the other terms 0 and joined by +, op4 * and k5 10, the result is (6 + 0
    // + 0 + 0) * 10 = 60.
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

// Operators come back as one-character strings and operands as doubles, the form fourOper reads: 2
// + 3 * 4 becomes 2, 3, 4, "*", "+", which fourOper turns into 14.
QList<QVariant> OperationModel::reversePolishNotation(const QList<QVariant> &infix)
{
    TokenArray in;
    for (const QVariant &v : infix)
        in.append(tokenOf(v));
    // Sized up front because toPostfix writes by index; the postfix form is never longer than the
    // infix one.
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

// A bracket, or a text that is no single operator, gives 0; a division by 0 gives infinity.
float OperationModel::towNumFourOperation(double left, double right, const QString &op)
{
    const char c = operatorOf(op);
    if (c == '(' || c == ')')
        return 0;
    return applyOperator(left, right, c);
}

// Tells whether the accumulator starts afresh with this sample, and moves the clocks one step on.
// A second call for the same sample would therefore bring the next reset forward.
bool OperationModel::resetDue(const QString &chName, const WaveSettings &s)
{
    bool clear = false;
    if (s.resetStart == 1) {
        // 0 waits for the trigger, 1 means it has just come, 2 that it was handled: the step from
        // 1 to 2 makes it clear only once.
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
    // The clock is compared before it is advanced. From -1000, with T = 1 s and an interval of 60
    // s, the 62nd call sees 60000 and clears; later resets follow every 60 calls.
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
        // Met once, as the reference clock then moves past the reference for good. The reset clock
        // restarts at one step because this sample already belongs to the new interval.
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
    // The clearing comes before the value is added, so the sample that triggers a reset is the
    // first of the new period.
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
        // The units taken out are put back in double: 2 wraps of a unit U and a rest r over n
        // samples give (2U + r) / n. The count is at least 1 here, even right after a clear.
        return float((double(mAvgWrapUnit) * wraps + sum) / count);
    }
    default: {
        float &integral = entry(mIntegration, chName);
        if (clear)
            integral = 0;
        // Value times seconds: a value of 4 at an interval of 0.5 s adds 2.
        integral = float(double(integral) + double(value) * mRecordInterval.load());
        return integral;
    }
    }
}

// A channel without settings gets the defaults, under which nothing is ever reset. The clocks
// belong to the channel and not to the formula type, so two of these calls for one sample would
// advance them twice.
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
    // Marker values enter the window too and count in the mean until the first legal value clears
    // them out. With 3 points, 1 2 3 followed by 4 becomes 2 3 4, mean 3.
    window.enqueue(value);
    if (window.size() > points)
        window.dequeue();
    double sum = 0;
    for (float v : window)
        sum += v;
    qDebug() << "movingAverageOper" << value << sum << window.size();
    return float(sum / window.size());
}

// True for a legal value, false for a marker or when the settings of the input type are absent.
// For voltage and humidity a value beyond the range is still legal unless it lies on the marker;
// input types not listed have no marker here.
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
        // With range 0 a marker scaled by the range would be 0 itself, so this case has a fixed
        // marker.
        if (r == 0)
            return !near(x, DC::kVolt15NoData, 1e-6);
        if (x >= -r && x <= r)
            return true;
        return !near(x, DC::kVoltNoDataFactor * r, 1e-7 * r);
    }
    if (type == InputType::Tc) {
        if (!rec->tc)
            return false;
        // The markers scale with the range cut to a whole number and capped at 1000: 1370.5 counts
        // as 1000, 400.7 as 400.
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
    // Reaches every channel of the wave unit, making missing entries; without a unit only the
    // existing entries change. State 1 makes resetDue clear at the channel's next sample if its
    // reset waits for the trigger.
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
    // The four-term formula has no label here: it gets "" and its stored formula text stays as it
    // is. Type 3 with target CH1 gives "Moving Average(CH1)".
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
    // One interval below zero, so the first sample brings a running clock to 0. An interval
    // changed after this point no longer matches the start value.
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

    // Taken before the unit locks below; code that needs both must keep this order, or two threads
    // could block each other.
    QMutexLocker lock(&mMutex);
    mStats.clear();
    // The channel list is fixed for the run here. A channel without a unit or record still gets
    // its statistics entry.
    mRunChs = chOpensSnapshot();
    for (const QString &ch : qAsConst(mRunChs)) {
        ChannelStats stats;
        stats.slot = UnitSlot(ch);
        mStats.insert(ch, stats);
        const QSharedPointer<UnitBase> unit = unitOf(ch);
        if (!unit)
            continue;
        // The results of the previous run are wiped under the write lock, so readers holding the
        // read lock never see a half-cleared record.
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

// Drops the per-sample state. A wave call after this would find its entries made anew at 0, not at
// the start values of testStart.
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
    // Only the running sum goes; the entries and their other figures stay until the next
    // testStart.
    for (ChannelStats &stats : mStats)
        stats.sum = 0;
}
