#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>

struct ChMessage;

// The numeric value table of the value display (context property
// "TableValueModel"): one row per switched-on channel in gChOpens order,
// each row nineteen texts (channel, current value, maximum, minimum,
// average, peak-to-peak, cursor A, cursor B, B - A, ten calculation
// results). Turns raw values into texts and recognises the marker values of
// out-of-range, missing and burnt-out inputs.
//
// A value in the channel's own unit (the columns from the current value to
// B - A) shows the decimals the channel's display says, as a fixed count,
// within five significant digits; the row learns them from the channel
// record that comes with its first marker-checked value (showSymbol).
// Calculation results keep five significant digits.
//
// Threads: cells are written from pool threads (drawing tasks, statistics,
// the plot's cursors) and from the GUI thread, each write holding the row
// lock only for the assignment, without any notification. Changes are
// announced only by updateCurData, whose queued call emits dataChanged on
// the model's own thread for the rows in view, so writers never emit model
// signals. Rebuilding (clearData) and inserting rows (addData) happen on the
// GUI thread only.
//
// Lock order: a caller's own locks (statistics, a unit's record lock) come
// before the row lock, which is innermost.
class TableValueModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int rowNum READ rowNum WRITE setRowNum NOTIFY rowNumChanged)
    Q_PROPERTY(int yAxisPos READ yAxisPos WRITE setYAxisPos NOTIFY yAxisPosChanged)
public:
    // Role 256 + k reads element k of a row.
    enum ValueTableRole {
        ChRole = Qt::UserRole, // 256 "ch"
        CurValRole, // "curVal"
        MaxRole, // "max"
        MinRole, // "min"
        AveRole, // "ave"
        PpRole, // "pp"
        ARole, // "A"
        BRole, // "B"
        BsubARole, // "BsubA"
        Calc1Role, // "calc1" … "calc10" (265 to 274)
        Calc2Role,
        Calc3Role,
        Calc4Role,
        Calc5Role,
        Calc6Role,
        Calc7Role,
        Calc8Role,
        Calc9Role,
        Calc10Role,
    };
    Q_ENUM(ValueTableRole)

    static constexpr int kColumns = 19;
    // The table page's row height and how many rows it shows at most.
    static constexpr int kRowHeight = 42;
    static constexpr int kRowsInView = 16;

    // The one model of the process, created on first use (first called by
    // the start-up code on the GUI thread); never deleted.
    static TableValueModel *getInstance();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends a row (GUI thread); an empty list is ignored.
    void addData(const QStringList &row);
    // The cell as a number: "-" for an infinite or NaN value, else five
    // significant digits of value ÷ divisor (the row's decimals in the
    // channel-unit columns, valueText) followed by the unit text. A row or column
    // outside the table is ignored.
    void changeVal(int row, int column, double value, double divisor, const QString &unit);
    // The cell as given; a row or column outside the table is ignored.
    void changeVal(int row, int column, const QString &text);
    // Like the numeric changeVal, but a marker value of the channel's input
    // type shows as "+OVER", "-OVER", "NO DATA" or "BURNOUT" and a logic
    // channel as "H" or "L". Wave-math values (unitId 12) stay numbers. The
    // caller holds the record's unit read lock.
    void showSymbol(int unitId, int row, int column, const ChMessage *chMessage, double value,
        double divisor, const QString &unit);

    // The statistics columns of a row (maximum, minimum, average,
    // peak-to-peak) from the record's running statistics, which hold no
    // no-data or burnt-out samples. An over-range sample reads as beyond
    // every number on its side: a maximum or minimum that is one shows
    // "+OVER" or "-OVER", an average over samples beyond one side only shows
    // that side's text, a peak-to-peak with either side beyond the range
    // shows "+OVER", and a result the two sides leave open (an average over
    // both, the spread of samples all beyond one side) shows "-". `measured`
    // false: samples came, but none entered the statistics; the four
    // columns show what the current value shows ("NO DATA", "BURNOUT").
    // The caller holds the record's unit read lock.
    void showStatistics(int unitId, int row, const ChMessage *chMessage, bool measured,
        double divisor, const QString &unit);

    // Five significant digits, rounding halves away from zero; "0" below 1e-9.
    static QString reserve5ValidFigure(double value);
    // The same with exactly `decimals` decimals ("5.00"), fewer only where
    // the whole part leaves no room for them in five digits (below 0: the
    // five significant digits alone).
    static QString valueText(double value, int decimals);

    int rowNum() const { return mRowNum.load(); }
    void setRowNum(int rowNum);
    int yAxisPos() const { return mYAxisPos.load(); }
    void setYAxisPos(int yAxisPos);

public slots:
    // Rebuilds the table from gChOpens, every cell but the name "-" (GUI
    // thread).
    void clearData();
    // Announces the rows in view (at most 16 from yAxisPos ÷ 42); any thread.
    void updateCurData();

signals:
    void rowNumChanged();
    void yAxisPosChanged();

private:
    explicit TableValueModel(QObject *parent = nullptr);
    // Runs on the model's thread: the rows in view as they are now.
    void announceRowsInView();
    // Stores one cell; the caller holds no row lock.
    void setCell(int row, int column, const QString &text);
    // showSymbol's text of a finite value, learning the row's decimals;
    // false (with a warning) when the record lacks its type's settings.
    bool symbolText(int unitId, int row, int column, const ChMessage &ch, double value,
        double divisor, const QString &unit, QString &text);
    // The decimals a cell of the row shows (-1: five significant digits);
    // the caller holds no row lock.
    int cellDecimals(int row, int column) const;

    QVector<QStringList> mRows;
    // Per row: the channel's display decimals, -1 until known.
    QVector<int> mDecimals;
    std::atomic<int> mRowNum { 0 };
    std::atomic<int> mYAxisPos { 0 };

    static TableValueModel *valModel;
};
