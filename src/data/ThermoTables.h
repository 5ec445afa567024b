#pragma once

#include <QString>

#include <vector>

// Thermocouple and RTD reference tables, built once from their defining
// equations the first time they are asked for and read-only afterwards, so
// any thread may read them without a lock.
//
// Thermocouples: temperature (°C, `_T`) and EMF (mV, `_V`) at every whole
// degree of each type's standard range, EMF rounded to 0.001 mV, ascending in
// temperature. K and T carry extra points beyond their range that the cards'
// amplifiers can still report.
// RTD: resistance of a 1000-ohm platinum sensor from -200 to 900 °C at every
// whole degree, 0.01-ohm resolution; 100-ohm inputs are scaled by 10 onto it.
struct ThermoTables
{
    // One temperature/value column pair. The look-up scans from index 0 for
    // the first entry at or above a value; where a column never decreases a
    // binary search finds the same entry, so that is checked once here.
    struct Table
    {
        std::vector<double> t;
        std::vector<double> v;
        bool tSorted = false;
        bool vSorted = false;
    };

    Table TABLE_K, TABLE_J, TABLE_E, TABLE_T, TABLE_N, TABLE_R, TABLE_S, TABLE_B;
    Table TABLE_RTD; // v holds the resistance column (TABLE_RTD_R)

    static const ThermoTables &instance();

    // The pair of a thermocouple type name ("K" … "B"); null for any other.
    const Table *tcTable(const QString &type) const;

    // Exact-rational RTD resistance of a 1000-ohm sensor at a whole degree,
    // in units of 1e-12 ohm (the equation's constants are decimal, so this
    // integer is exact and ties of the 0.01-ohm rounding can be seen).
    static qint64 rtdPicoOhm(int celsius);
    // Thermocouple EMF in mV from the reference equations (not rounded).
    static double tcEmf(char type, double celsius);

private:
    ThermoTables();
};

// The first index whose entry equals `value` within 1e-5 or lies above it;
// column.size() when there is none.
int tableFirstAtOrAbove(const std::vector<double> &column, bool sorted, double value);
