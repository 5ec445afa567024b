#pragma once

#include <QJsonArray>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <memory>

class QSqlQuery;

// One entry of the alarm log.
struct AlarmMessage
{
    int id = 0;
    QString alarm; // "ALM1" to "ALM8"
    QString chName;
    QString error; // "level", "window", "slope" or "logic"
    QString startTime; // record time at which the alarm was raised
    QString stopTime; // record time at which it ended; empty while it lasts
    bool logged = false; // written and not closed yet (not stored)
};

// The alarm log of the current run: the SQLite database "korvanta.db"
// (table "alarmMsg") on the default connection, used only on the thread
// that created the log. Writes asked for on other threads (the per-sample
// evaluation) are queued to that thread in the order they were asked for,
// and carried out in batches, so the sample path never waits for the disk.
// Every value reaches SQLite as a bound parameter.
class AlarmLog : public QObject
{
    Q_OBJECT
public:
    // Opens (creating when needed) the database file, empties the table.
    explicit AlarmLog(const QString &file, QObject *parent = nullptr);
    ~AlarmLog() override;

    bool isOpen() const { return mOpen; }

    // Any thread.
    void insert(const AlarmMessage &entry);
    void update(int id, const QString &stopTime);

    // The log's thread only. Every read first carries out the writes still
    // queued, so a list is never older than the requests before it.
    // history 1: the latest 100 rows, highest id first; 0: the first 100
    // rows, the last of them first. An empty source means every alarm number.
    QJsonArray select(int history, const QString &source);
    // Commits the open transaction, reads, opens a new transaction.
    QJsonArray flushAndSelect(int history, const QString &source);
    // Run start: every row goes, a transaction opens.
    void startRun();
    // Run end: queued writes are done and committed; no new transaction.
    void endRun();
    // Carries out the queued writes now.
    void applyPending();

private:
    struct Write
    {
        bool insert = true;
        AlarmMessage entry; // for an update: id and stopTime
    };

    bool open(const QString &file);
    bool prepareTable();
    void close();
    void enqueue(Write write);
    bool onOwnThread() const;
    void prepare(const QString &statement);

    QString mFile;
    QSqlDatabase mDb;
    std::unique_ptr<QSqlQuery> mQuery; // the statement object of the reads
    QString mPrepared; // the statement mQuery holds
    // The writes' statements, each prepared once per connection: a run
    // alternates inserts and updates.
    std::unique_ptr<QSqlQuery> mInsert;
    std::unique_ptr<QSqlQuery> mUpdate;
    bool mOpen = false;
    // Serialises database access (reads nest inside flushes).
    QMutex mDbMutex { QMutex::Recursive };

    QMutex mPendingMutex;
    QVector<Write> mPending;
    bool mApplyPosted = false;
};
