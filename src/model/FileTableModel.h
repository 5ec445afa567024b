#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// The list behind the file manager's table: one row per entry of the folder
// shown, five fields each (icon, name, size text, type text, date text).
// The file manager changes the rows silently and then calls redraw, which
// resets the view and publishes the row count as `length`.
class FileTableModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int length READ length WRITE setLength NOTIFY lengthChanged)
public:
    enum Role { IcoRole = 256, NameRole, SizeRole, TypeRole, DateRole };

    // The one model of the process, made on first use; it lives until the
    // process ends.
    static FileTableModel *getInstance();

    explicit FileTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int length() const { return mLength; }
    void setLength(int length);

    // The name and the type text of a row, "" when there is none. The tool
    // icons read them for the row the table shows as current.
    Q_INVOKABLE QString getName(int index) const;
    Q_INVOKABLE QString getType(int index) const;

    // Silent changes: the view sees them at the next redraw.
    void clear();
    void changeData(const QList<QList<QVariant>> &rows);
    void headInsertData(const QList<QVariant> &row);

    // Resets the view to the current rows and publishes their count.
    void redraw();

signals:
    // The table page reacts to this one, beside the base class's signal of
    // the same name with arguments.
    void dataChanged();
    void lengthChanged();

private:
    QString field(int index, int column) const;

    QList<QList<QVariant>> mDataList;
    int mLength = 0;
};
