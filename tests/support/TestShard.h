#pragma once

// A long table split among CTest entries that run side by side.
//
// KORVANTA_SHARD="k/n" (1 <= k <= n) in a test's environment gives it the
// k-th of n shares of every table that asks: the rows of a `_data`
// function, counted from 0 in the order it adds them, go round the shares
// (row i to share i % n + 1), so the n entries registered with k = 1 … n
// run every row once between them, each in the table's own order. Without
// the variable a table keeps all its rows; a malformed value fails the
// test at its first table.
//
// A `_data` function asks with one line before its columns:
//     namespace QTest = testshard::QTestShare;
// after which its QTest::addColumn, QTest::newRow and QTest::addRow are
// those below: the columns as QTest's, the rows only this entry's share (a
// row of another share takes its values and drops them). The test
// functions themselves (QFETCH, QVERIFY, …) are untouched.
//
// A share must keep a row: a table with fewer rows than shares fails in
// the shares left empty ("no testdata available").

#include <QByteArray>
#include <QtTest>

#include <cstdarg>
#include <cstdio>

namespace testshard {

struct Share
{
    int k = 1;
    int n = 1;
};

// This process's share, from KORVANTA_SHARD.
inline Share current()
{
    const QByteArray env = qgetenv("KORVANTA_SHARD").trimmed();
    Share s;
    if (env.isEmpty())
        return s;
    const QList<QByteArray> parts = env.split('/');
    bool kOk = false;
    bool nOk = false;
    if (parts.size() == 2) {
        s.k = parts.at(0).trimmed().toInt(&kOk);
        s.n = parts.at(1).trimmed().toInt(&nOk);
    }
    if (!kOk || !nOk || s.n < 1 || s.k < 1 || s.k > s.n)
        qFatal("KORVANTA_SHARD=\"%s\": expected \"k/n\" with 1 <= k <= n", env.constData());
    return s;
}

// Whether the table's row `index` (from 0) is this process's.
inline bool keeps(int index)
{
    const Share s = current();
    return index % s.n == s.k - 1;
}

// QTest's table calls for a `_data` function that keeps only its share.
namespace QTestShare {

namespace detail {
// Rows the current table has been given so far (kept or not): a table
// starts with its columns.
inline int &rowsSeen()
{
    static int n = 0;
    return n;
}
} // namespace detail

// A row of the table, or the values of another share's row, dropped.
class ShareRow
{
public:
    explicit ShareRow(QTestData *data)
        : mData(data)
    {
    }
    template <typename T> ShareRow &operator<<(const T &value)
    {
        if (mData)
            *mData << value;
        return *this;
    }

private:
    QTestData *mData;
};

template <typename T> inline void addColumn(const char *name, T *dummy = nullptr)
{
    detail::rowsSeen() = 0;
    ::QTest::addColumn<T>(name, dummy);
}

inline ShareRow newRow(const char *tag)
{
    const int index = detail::rowsSeen()++;
    return ShareRow(keeps(index) ? &::QTest::newRow(tag) : nullptr);
}

inline ShareRow addRow(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);
inline ShareRow addRow(const char *format, ...)
{
    // As QTest::addRow names a row.
    char tag[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(tag, sizeof tag, format, ap);
    va_end(ap);
    return newRow(tag);
}

} // namespace QTestShare

} // namespace testshard
