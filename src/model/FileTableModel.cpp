/*
 * Serves the table's rows to the view by row and role. Writers replace or extend the rows under a
 * mutex without telling the view; redraw then resets the view and publishes the new count, so a
 * change is complete only after that call. data copies a row out under the same mutex.
 */
#include "model/FileTableModel.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Guards the rows. It lives as long as the process, like the model.
QMutex gDataLstMutex;

// A shorter row is logged and yields no value, which keeps the column lookup in data inside the
// row.
constexpr int kFields = 5;

} // namespace

FileTableModel *FileTableModel::getInstance()
{
    static FileTableModel *const instance = new FileTableModel();
    return instance;
}

FileTableModel::FileTableModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int FileTableModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children.
    if (parent.isValid())
        return 0;
    QMutexLocker locker(&gDataLstMutex);
    return mDataList.size();
}

QVariant FileTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return QVariant();
    QList<QVariant> row;
    {
        QMutexLocker locker(&gDataLstMutex);
        if (index.row() >= mDataList.size())
            return QVariant();
        row = mDataList.at(index.row());
    }
    if (row.size() < kFields) {
        qWarning() << "data" << row.size() << row;
        return QVariant();
    }
    // The roles run without gaps, so the difference is the column: TypeRole is 259, and 259 - 256
    // = 3, the type text.
    if (role < IcoRole || role > DateRole)
        return QVariant();
    return row.at(role - IcoRole);
}

QHash<int, QByteArray> FileTableModel::roleNames() const
{
    return {
        { IcoRole, "ico" },
        { NameRole, "name" },
        { SizeRole, "size" },
        { TypeRole, "type" },
        { DateRole, "date" },
    };
}

void FileTableModel::setLength(int length)
{
    if (length == mLength)
        return;
    mLength = length;
    emit lengthChanged();
}

// Also gives "" while the published length is 0, even if rows are already stored and wait for a
// redraw.
QString FileTableModel::field(int index, int column) const
{
    // No lock: every caller runs on the GUI thread, as the writers do.
    if (index < 0 || mLength == 0 || index >= mDataList.size())
        return QString();
    const QList<QVariant> &row = mDataList.at(index);
    return column < row.size() ? row.at(column).toString() : QString();
}

QString FileTableModel::getName(int index) const
{
    return field(index, NameRole - IcoRole);
}

QString FileTableModel::getType(int index) const
{
    return field(index, TypeRole - IcoRole);
}

void FileTableModel::clear()
{
    QMutexLocker locker(&gDataLstMutex);
    mDataList = QList<QList<QVariant>>();
}

void FileTableModel::changeData(const QList<QList<QVariant>> &rows)
{
    QMutexLocker locker(&gDataLstMutex);
    // Assignment shares storage, so passing the same unmodified list again is noticed without
    // comparing rows.
    if (rows.isSharedWith(mDataList))
        return;
    mDataList = rows;
}

void FileTableModel::headInsertData(const QList<QVariant> &row)
{
    QMutexLocker locker(&gDataLstMutex);
    mDataList.prepend(row);
}

void FileTableModel::redraw()
{
    // The mutex must be free here: rowCount takes it, and locking it twice in one thread would
    // deadlock.
    beginResetModel();
    endResetModel();
    setLength(rowCount());
    emit dataChanged();
}
