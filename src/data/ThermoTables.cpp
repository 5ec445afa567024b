/*
 * Builds the thermocouple and RTD columns and searches them. The constructor runs each
 * thermocouple type through makeTc(), which samples tcEmf() at whole degrees and joins on the
 * extra points, and fills the RTD column from exact integers. Each column is then tested for
 * order, and tableFirstAtOrAbove() relies on that flag to choose between a binary search and a
 * scan. Callers reach the one shared set through instance() and pick a pair with tcTable().
 */
#include "ThermoTables.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// One piece of a reference equation: EMF (mV) = sum of c[i] * t^i for
// lower <= t <= upper (°C).
struct Piece
{
    // The lower end is not stored: it is the upper end of the piece before, so the pieces of a
    // type must stay in ascending order.
    double upper;
    double c[15]; // unused higher powers stay 0
};

// ITS-90 reference equations (IEC 60584-1), piece by piece in ascending
// temperature; a temperature takes the first piece whose upper end it does
// not exceed.
const Piece kPiecesK[] = {
    { 0.0,
        { 0.0, 0.394501280250E-01, 0.236223735980E-04, -0.328589067840E-06, -0.499048287770E-08,
            -0.675090591730E-10, -0.574103274280E-12, -0.310888728940E-14, -0.104516093650E-16,
            -0.198892668780E-19, -0.163226974860E-22 } },
    { 1372.0,
        { -0.176004136860E-01, 0.389212049750E-01, 0.185587700320E-04, -0.994575928740E-07,
            0.318409457190E-09, -0.560728448890E-12, 0.560750590590E-15, -0.320207200030E-18,
            0.971511471520E-22, -0.121047212750E-25 } },
};
const Piece kPiecesJ[] = {
    { 760.0,
        { 0.0, 0.503811878150E-01, 0.304758369300E-04, -0.856810657200E-07, 0.132281952950E-09,
            -0.170529583370E-12, 0.209480906970E-15, -0.125383953360E-18, 0.156317256970E-22 } },
    { 1200.0,
        { 0.296456256810E+03, -0.149761277860E+01, 0.317871039240E-02, -0.318476867010E-05,
            0.157208190040E-08, -0.306913690560E-12 } },
};
const Piece kPiecesE[] = {
    { 0.0,
        { 0.0, 0.586655087080E-01, 0.454109771240E-04, -0.779980486860E-06, -0.258001608430E-07,
            -0.594525830570E-09, -0.932140586670E-11, -0.102876055340E-12, -0.803701236210E-15,
            -0.439794973910E-17, -0.164147763550E-19, -0.396736195160E-22, -0.558273287210E-25,
            -0.346578420130E-28 } },
    { 1000.0,
        { 0.0, 0.586655087100E-01, 0.450322755820E-04, 0.289084072120E-07, -0.330568966520E-09,
            0.650244032700E-12, -0.191974955040E-15, -0.125366004970E-17, 0.214892175690E-20,
            -0.143880417820E-23, 0.359608994810E-27 } },
};
const Piece kPiecesT[] = {
    { 0.0,
        { 0.0, 0.387481063640E-01, 0.441944343470E-04, 0.118443231050E-06, 0.200329735540E-07,
            0.901380195590E-09, 0.226511565930E-10, 0.360711542050E-12, 0.384939398830E-14,
            0.282135219250E-16, 0.142515947790E-18, 0.487686622860E-21, 0.107955392700E-23,
            0.139450270620E-26, 0.797951539270E-30 } },
    { 400.0,
        { 0.0, 0.387481063640E-01, 0.332922278800E-04, 0.206182434040E-06, -0.218822568460E-08,
            0.109968809280E-10, -0.308157587720E-13, 0.454791352900E-16, -0.275129016730E-19 } },
};
const Piece kPiecesN[] = {
    { 0.0,
        { 0.0, 0.261591059620E-01, 0.109574842280E-04, -0.938411115540E-07, -0.464120397590E-10,
            -0.263033577160E-11, -0.226534380030E-13, -0.760893007910E-16, -0.934196678350E-19 } },
    { 1300.0,
        { 0.0, 0.259293946010E-01, 0.157101418800E-04, 0.438256272370E-07, -0.252611697940E-09,
            0.643118193390E-12, -0.100634715190E-14, 0.997453389920E-18, -0.608632456070E-21,
            0.208492293390E-24, -0.306821961510E-28 } },
};
const Piece kPiecesR[] = {
    { 1064.18,
        { 0.0, 0.528961729765E-02, 0.139166589782E-04, -0.238855693017E-07, 0.356916001063E-10,
            -0.462347666298E-13, 0.500777441034E-16, -0.373105886191E-19, 0.157716482367E-22,
            -0.281038625251E-26 } },
    { 1664.5,
        { 0.295157925316E+01, -0.252061251332E-02, 0.159564501865E-04, -0.764085947576E-08,
            0.205305291024E-11, -0.293359668173E-15 } },
    { 1768.1,
        { 0.152232118209E+03, -0.268819888545E+00, 0.171280280471E-03, -0.345895706453E-07,
            -0.934633971046E-14 } },
};
const Piece kPiecesS[] = {
    { 1064.18,
        { 0.0, 0.540313308631E-02, 0.125934289740E-04, -0.232477968689E-07, 0.322028823036E-10,
            -0.331465196389E-13, 0.255744251786E-16, -0.125068871393E-19, 0.271443176145E-23 } },
    { 1664.5,
        { 0.132900444085E+01, 0.334509311344E-02, 0.654805192818E-05, -0.164856259209E-08,
            0.129989605174E-13 } },
    { 1768.1,
        { 0.146628232636E+03, -0.258430516752E+00, 0.163693574641E-03, -0.330439046987E-07,
            -0.943223690612E-14 } },
};
const Piece kPiecesB[] = {
    { 630.615,
        { 0.0, -0.246508183460E-03, 0.590404211710E-05, -0.132579316360E-08, 0.156682919010E-11,
            -0.169445292400E-14, 0.629903470940E-18 } },
    { 1820.0,
        { -0.389381686210E+01, 0.285717474700E-01, -0.848851047850E-04, 0.157852801640E-06,
            -0.168353448640E-09, 0.111097940130E-12, -0.445154310330E-16, 0.989756408210E-20,
            -0.937913302890E-24 } },
};

// Points the K and T cards still report outside the standard range
// (°C, mV to 0.01 mV).
struct Point
{
    // Temperatures must ascend within a list and stay outside the range makeTc() computes, since
    // the lists are joined on unsorted and unchecked.
    int t;
    double v;
};
const std::initializer_list<Point> kBelowK = {
    { -354, -6.57 },
    { -346, -6.56 },
    { -338, -6.55 },
    { -329, -6.54 },
    { -322, -6.53 },
    { -312, -6.52 },
    { -305, -6.51 },
    { -299, -6.5 },
    { -293, -6.49 },
    { -287, -6.48 },
    { -281, -6.47 },
    { -275, -6.46 },
};
// Nothing stands between 1394 and 1449 °C, so a search for 56 mV goes from the 55.62 entry
// straight to the one at 1449 °C, 57.48 mV.
const std::initializer_list<Point> kAboveK = {
    { 1373, 54.91 },
    { 1374, 54.95 },
    { 1375, 54.98 },
    { 1376, 55.02 },
    { 1377, 55.05 },
    { 1378, 55.08 },
    { 1379, 55.12 },
    { 1380, 55.15 },
    { 1381, 55.19 },
    { 1382, 55.22 },
    { 1383, 55.25 },
    { 1384, 55.29 },
    { 1385, 55.32 },
    { 1386, 55.35 },
    { 1387, 55.39 },
    { 1388, 55.42 },
    { 1389, 55.46 },
    { 1390, 55.49 },
    { 1391, 55.52 },
    { 1392, 55.56 },
    { 1393, 55.59 },
    { 1394, 55.62 },
    { 1449, 57.48 },
    { 1450, 57.52 },
    { 1451, 57.55 },
    { 1452, 57.58 },
    { 1453, 57.61 },
    { 1454, 57.64 },
    { 1455, 57.67 },
};
const std::initializer_list<Point> kBelowT = {
    { -304, -6.33 },
    { -299, -6.32 },
    { -293, -6.31 },
    { -288, -6.3 },
    { -283, -6.29 },
    { -279, -6.28 },
    { -273, -6.27 },
};
const std::initializer_list<Point> kAboveT = {
    { 401, 20.93 },
    { 402, 20.99 },
    { 403, 21.06 },
    { 404, 21.12 },
    { 405, 21.18 },
    { 406, 21.24 },
    { 407, 21.3 },
    { 408, 21.37 },
    { 409, 21.43 },
    { 410, 21.49 },
    { 411, 21.55 },
    { 412, 21.61 },
    { 413, 21.67 },
    { 414, 21.73 },
    { 415, 21.8 },
    { 416, 21.86 },
    { 417, 21.92 },
    { 418, 21.98 },
    { 419, 22.04 },
    { 420, 22.1 },
    { 421, 22.17 },
    { 422, 22.23 },
    { 423, 22.29 },
    { 424, 22.35 },
    { 425, 22.42 },
    { 426, 22.48 },
    { 427, 22.54 },
    { 428, 22.6 },
    { 429, 22.66 },
    { 430, 22.72 },
    { 431, 22.79 },
    { 432, 22.85 },
    { 433, 22.91 },
    { 434, 22.96 },
};

// A temperature on a boundary belongs to the lower piece: 0 °C takes the first K piece, whose
// constant term gives exactly 0 mV. Beyond the last upper end the last piece is carried on, and
// below the range the first one is, without any error. The loop always starts at power 14, which
// must match the size of c; the zeros of a shorter equation leave the sum at 0 until its own
// highest power is reached.
template <size_t N> double evalPieces(const Piece (&pieces)[N], double t)
{
    const Piece *piece = &pieces[N - 1];
    for (size_t i = 0; i < N; ++i) {
        if (t <= pieces[i].upper) {
            piece = &pieces[i];
            break;
        }
    }
    // Horner's scheme over the coefficients, highest power first.
    double e = 0.0;
    for (int i = 14; i >= 0; --i)
        e = e * t + piece->c[i];
    return e;
}

bool nonDecreasing(const std::vector<double> &column)
{
    return std::is_sorted(column.begin(), column.end());
}

// Joins the points below, the computed degrees from `from` to `to` (both included) and the points
// above into one ascending temperature column. Extra points shift the index: K has 12 below, so 0
// °C stands at 12 + 270 = 282, while in J, which has none, it stands at 210. A place must
// therefore be looked up, not worked out from the temperature alone.
ThermoTables::Table makeTc(char type, int from, int to, std::initializer_list<Point> below = {},
    std::initializer_list<Point> above = {})
{
    ThermoTables::Table table;
    const size_t count = below.size() + above.size() + size_t(to - from + 1);
    table.t.reserve(count);
    table.v.reserve(count);
    for (const Point &p : below) {
        table.t.push_back(p.t);
        table.v.push_back(p.v);
    }
    for (int t = from; t <= to; ++t) {
        table.t.push_back(t);
        // Rounded to whole µV: K at 100 °C gives about 4.0962 mV and is stored as 4.096.
        table.v.push_back(std::round(ThermoTables::tcEmf(type, t) * 1000.0) / 1000.0);
    }
    for (const Point &p : above) {
        table.t.push_back(p.t);
        table.v.push_back(p.v);
    }
    // Tested on the finished columns, extra points and rounding included, because either could
    // break the order a binary search needs.
    table.tSorted = nonDecreasing(table.t);
    table.vSorted = nonDecreasing(table.v);
    return table;
}

} // namespace

// An unknown type gives 0, which is also a real EMF at 0 °C, so the result cannot tell the two
// apart.
double ThermoTables::tcEmf(char type, double t)
{
    switch (type) {
    case 'K': {
        // The test below must split at the same 0 °C as the K pieces. Just above it the
        // polynomial's constant of about -0.0176 mV is cancelled by the exponential's 0.1186 *
        // exp(-1.908), about 0.0176, so the curve has no step there.
        double e = evalPieces(kPiecesK, t);
        // The upper K equation carries an exponential term.
        if (t > 0.0)
            e += 0.118597600000E+00
                * std::exp(
                    -0.118343200000E-03 * (t - 0.126968600000E+03) * (t - 0.126968600000E+03));
        return e;
    }
    case 'J':
        return evalPieces(kPiecesJ, t);
    case 'E':
        return evalPieces(kPiecesE, t);
    case 'T':
        return evalPieces(kPiecesT, t);
    case 'N':
        return evalPieces(kPiecesN, t);
    case 'R':
        return evalPieces(kPiecesR, t);
    case 'S':
        return evalPieces(kPiecesS, t);
    case 'B':
        return evalPieces(kPiecesB, t);
    default:
        return 0.0;
    }
}

qint64 ThermoTables::rtdPicoOhm(int celsius)
{
    // IEC 60751: R = R0 (1 + A t + B t^2 + C (t - 100) t^3), the C term
    // below 0 °C only; A = 3.9083e-3, B = -5.775e-7, C = -4.183e-12,
    // R0 = 1000 ohm. Scaled to 1e-12 ohm every product is an integer.
    const qint64 t = celsius;
    // 64-bit factors come first in each product, so nothing is worked out in 32 bits. At 900 °C
    // the sum is about 4.05e15, far inside the range of qint64.
    qint64 r = 1000000000000000LL + 3908300000000LL * t - 577500000LL * t * t;
    // At -200 °C the product is 4183 * (-300) * (-8000000), about 1.004e13, and taking it off
    // leaves 185.2008 ohm.
    if (t < 0)
        r -= 4183LL * (t - 100) * t * t * t;
    return r;
}

ThermoTables::ThermoTables()
{
    TABLE_K = makeTc('K', -270, 1372, kBelowK, kAboveK);
    TABLE_J = makeTc('J', -210, 1200);
    TABLE_E = makeTc('E', -270, 1000);
    TABLE_T = makeTc('T', -270, 400, kBelowT, kAboveT);
    TABLE_N = makeTc('N', -270, 1300);
    TABLE_R = makeTc('R', -50, 1768);
    TABLE_S = makeTc('S', -50, 1768);
    // B first falls below 0 mV, to about -0.003 at 20 °C, before it rises. Its EMF column is
    // therefore not sorted and is scanned from index 0.
    TABLE_B = makeTc('B', 0, 1820);

    TABLE_RTD.t.reserve(1101);
    TABLE_RTD.v.reserve(1101);
    // 1101 whole degrees with no extra points, so here the index is the temperature plus 200.
    for (int t = -200; t <= 900; ++t) {
        // To 0.01 ohm; an exact half goes down, as the instrument's table
        // has it (1385.05 ohm at 100 °C).
        const qint64 pico = rtdPicoOhm(t);
        // One hundredth of an ohm is 1e10 units. The resistance is positive over the whole range,
        // so the division rounds down and the remainder alone decides whether to go up.
        qint64 hundredths = pico / 10000000000LL;
        if (pico % 10000000000LL > 5000000000LL)
            ++hundredths;
        TABLE_RTD.t.push_back(t);
        TABLE_RTD.v.push_back(double(hundredths) / 100.0);
    }
    TABLE_RTD.tSorted = nonDecreasing(TABLE_RTD.t);
    TABLE_RTD.vSorted = nonDecreasing(TABLE_RTD.v);
}

const ThermoTables &ThermoTables::instance()
{
    // A local static is built on the first call, with other threads waiting until it is complete,
    // and the reference stays valid until the program ends its statics.
    static const ThermoTables tables;
    return tables;
}

// The match is on one upper-case letter: "k", an empty name or "K " gives null. The pointer leads
// into this object and must not be deleted.
const ThermoTables::Table *ThermoTables::tcTable(const QString &type) const
{
    if (type.size() != 1)
        return nullptr;
    switch (type.at(0).unicode()) {
    case 'K':
        return &TABLE_K;
    case 'J':
        return &TABLE_J;
    case 'E':
        return &TABLE_E;
    case 'T':
        return &TABLE_T;
    case 'N':
        return &TABLE_N;
    case 'R':
        return &TABLE_R;
    case 'S':
        return &TABLE_S;
    case 'B':
        return &TABLE_B;
    default:
        return nullptr;
    }
}

int tableFirstAtOrAbove(const std::vector<double> &column, bool sorted, double value)
{
    // The 1e-5 margin takes up float noise but is far below the 0.001 mV and 0.01 ohm steps:
    // 4.0960004 still finds the 4.096 entry and not the one after it. A NaN meets neither test, so
    // both paths return column.size().
    const auto hit
        = [value](double entry) { return std::fabs(entry - value) <= 1e-5 || entry > value; };
    if (sorted) {
        // On a column that never decreases the condition, once true, stays
        // true, so the first hit is the partition point.
        const auto it = std::partition_point(
            column.begin(), column.end(), [&hit](double e) { return !hit(e); });
        return int(it - column.begin());
    }
    // Without order a later entry may miss the condition again after an earlier one met it, so
    // only a scan from the start is sure to find the first.
    for (size_t i = 0; i < column.size(); ++i) {
        if (hit(column[i]))
            return int(i);
    }
    return int(column.size());
}
