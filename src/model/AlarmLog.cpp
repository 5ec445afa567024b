/*
 * Keeps one run's alarms in an SQLite table and reads them back as JSON rows. insert and update
 * put a request into a pending list; applyPending carries the list out on the thread that owns the
 * connection, at once when the caller is on it, otherwise through one posted call. Reads and the
 * run's start and end drain that list first, so requests and reads keep their order. startRun
 * opens a transaction, flushAndSelect commits it and opens the next, and endRun commits the last.
 */
#include "model/AlarmLog.h"

#include <QDebug>
#include <QFile>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace {

const QString CreateTable = QStringLiteral(
    "create table if not exists alarmMsg (`id` int primary key not null,`alarm` string, "
    "`chName` string, `error` string, `startTime` string, `stopTime` string)");
const QString DeleteRows = QStringLiteral("delete from alarmMsg");
// applyPending binds this and UpdateRow by position, so a moved placeholder needs its index moved
// there too; UpdateRow has the stop time at 0 and the id at 1.
const QString InsertRow = QStringLiteral(
    "insert into alarmMsg values(:id, :alarm, :chName,:error, :startTime, :stopTime)");
const QString UpdateRow = QStringLiteral("update alarmMsg set stopTime = :stopTime where id = :id");

// select reads the columns by index, so all four queries must list them in the same order.
const QString SelectLatest = QStringLiteral("select id, alarm, chName, error, startTime, stopTime "
                                            "from alarmMsg order by id desc limit 100");
const QString SelectLatestOf
    = QStringLiteral("select id, alarm, chName, error, startTime, stopTime from alarmMsg "
                     "where alarm = :alarm order by id desc limit 100");
const QString SelectFirst = QStringLiteral(
    "select id, alarm, chName, error, startTime, stopTime from alarmMsg limit 100");
const QString SelectFirstOf
    = QStringLiteral("select id, alarm, chName, error, startTime, "
                     "stopTime from alarmMsg where alarm = :alarm limit 100");

} // namespace

AlarmLog::AlarmLog(const QString &file, QObject *parent)
    : QObject(parent)
    , mFile(file)
{
    mOpen = open(file);
    if (mOpen && !prepareTable()) {
        // The log holds one run only, so a file SQLite cannot use (cut by a
        // power loss, overwritten) is replaced rather than kept useless.
        qWarning() << "alarm log unusable, recreated:" << mQuery->lastError().text();
        close();
        // The side files go with the database, since SQLite would otherwise find a leftover
        // journal beside the new file.
        for (const char *suffix : { "", "-wal", "-shm", "-journal" })
            QFile::remove(file + QLatin1String(suffix));
        mOpen = open(file) && prepareTable();
    }
    qInfo() << "OPEN DB" << mOpen;
}

AlarmLog::~AlarmLog()
{
    close();
}

bool AlarmLog::open(const QString &file)
{
    // The program's one log uses the default connection; a second log in
    // the same process (tests) must not take it from the first.
    static int instances = 0;
    // The first log gets the default name, a second one beside it "alarmLog1". When the
    // constructor recreates the file, close has already freed the name for use again.
    const QString name = QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection))
        ? QStringLiteral("alarmLog%1").arg(++instances)
        : QLatin1String(QSqlDatabase::defaultConnection);
    mDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    mDb.setDatabaseName(file);
    const bool ok = mDb.open();
    {
        QSqlQuery pragma(mDb);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // The log grows for as long as a run raises alarms; its page cache
        // must not grow with it (the default allows 2 MiB of heap; a run
        // writes at the end of the table, a few pages per second).
        pragma.exec(QStringLiteral("PRAGMA cache_size=-512"));
    }
    // Statements belong to one connection, so older ones are dropped. mPrepared is emptied too, or
    // prepare would skip a text the new mQuery does not hold.
    mQuery = std::make_unique<QSqlQuery>(mDb);
    mPrepared.clear();
    mInsert.reset();
    mUpdate.reset();
    return ok;
}

bool AlarmLog::prepareTable()
{
    mPrepared.clear();
    return mQuery->exec(CreateTable) && mQuery->exec(DeleteRows);
}

void AlarmLog::close()
{
    // Read first, as the name is lost with mDb. The queries and the mDb handle must go before
    // removeDatabase, because Qt expects a removed connection to have no users left.
    const QString name = mDb.connectionName();
    mInsert.reset();
    mUpdate.reset();
    mQuery.reset();
    mPrepared.clear();
    mDb.close();
    mDb = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

bool AlarmLog::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

void AlarmLog::prepare(const QString &statement)
{
    if (mPrepared == statement)
        return;
    mQuery->prepare(statement);
    mPrepared = statement;
}

void AlarmLog::insert(const AlarmMessage &entry)
{
    enqueue({ true, entry });
}

void AlarmLog::update(int id, const QString &stopTime)
{
    Write write;
    write.insert = false;
    write.entry.id = id;
    write.entry.stopTime = stopTime;
    enqueue(write);
}

void AlarmLog::enqueue(Write write)
{
    const bool own = onOwnThread();
    bool post = false;
    {
        QMutexLocker lock(&mPendingMutex);
        mPending.append(std::move(write));
        if (!own && !mApplyPosted) {
            // One posted call is enough for all writes added until it runs: three in a row post
            // once, and that call carries out all three.
            mApplyPosted = true;
            post = true;
        }
    }
    // Runs after the lock is released, because applyPending takes the same non-recursive mutex.
    if (own)
        applyPending();
    else if (post)
        QMetaObject::invokeMethod(
            this, [this] { applyPending(); }, Qt::QueuedConnection);
}

void AlarmLog::applyPending()
{
    QVector<Write> writes;
    {
        QMutexLocker lock(&mPendingMutex);
        // Taking the list and clearing the flag under one lock leaves no gap: a later write finds
        // the flag down and posts a new call.
        writes.swap(mPending);
        mApplyPosted = false;
    }
    if (writes.isEmpty() || !mOpen)
        return;
    QMutexLocker lock(&mDbMutex);
    if (!mInsert) {
        mInsert = std::make_unique<QSqlQuery>(mDb);
        mInsert->prepare(InsertRow);
        mUpdate = std::make_unique<QSqlQuery>(mDb);
        mUpdate->prepare(UpdateRow);
    }
    for (const Write &w : qAsConst(writes)) {
        // Failed writes (a duplicate id after the counter wrapped) are not
        // reported; the evaluation goes on. Bound in the statements' order.
        if (w.insert) {
            mInsert->bindValue(0, w.entry.id);
            mInsert->bindValue(1, w.entry.alarm);
            mInsert->bindValue(2, w.entry.chName);
            mInsert->bindValue(3, w.entry.error);
            mInsert->bindValue(4, w.entry.startTime);
            mInsert->bindValue(5, w.entry.stopTime);
            mInsert->exec();
        } else {
            mUpdate->bindValue(0, w.entry.stopTime);
            mUpdate->bindValue(1, w.entry.id);
            mUpdate->exec();
        }
    }
    mInsert->finish();
    mUpdate->finish();
}

QJsonArray AlarmLog::select(int history, const QString &source)
{
    QJsonArray rows;
    if (!mOpen)
        return rows;
    applyPending();
    QMutexLocker lock(&mDbMutex);
    const bool latest = history == 1;
    if (source.isEmpty()) {
        prepare(latest ? SelectLatest : SelectFirst);
    } else {
        prepare(latest ? SelectLatestOf : SelectFirstOf);
        mQuery->bindValue(QStringLiteral(":alarm"), source);
    }
    if (mQuery->exec()) {
        while (mQuery->next() && mQuery->isValid()) {
            QJsonObject row;
            row.insert(QStringLiteral("id"), mQuery->value(0).toInt());
            row.insert(QStringLiteral("alarm"), mQuery->value(1).toString());
            row.insert(QStringLiteral("chName"), mQuery->value(2).toString());
            row.insert(QStringLiteral("error"), mQuery->value(3).toString());
            row.insert(QStringLiteral("startTime"), mQuery->value(4).toString());
            row.insert(QStringLiteral("stopTime"), mQuery->value(5).toString());
            // Both lists show the later entries first: ids 1, 2, 3 read in that order for the
            // first 100 are listed 3, 2, 1.
            if (latest)
                rows.append(row);
            else
                rows.prepend(row);
        }
    }
    // A statement left open would keep the transaction from committing.
    mQuery->finish();
    return rows;
}

QJsonArray AlarmLog::flushAndSelect(int history, const QString &source)
{
    // Done before the commit so that the queued writes are in it. select then locks mDbMutex a
    // second time, which works because the mutex is recursive.
    applyPending();
    QMutexLocker lock(&mDbMutex);
    mDb.commit();
    const QJsonArray rows = select(history, source);
    mDb.transaction();
    return rows;
}

void AlarmLog::startRun()
{
    // Writes left from before are carried out first, so the delete takes them too and none turns
    // up in the new run.
    applyPending();
    if (!mOpen)
        return;
    mPrepared.clear();
    mQuery->exec(DeleteRows);
    mQuery->finish();
    // Opened after the delete; from here the run's writes share a transaction instead of each
    // being committed by itself.
    mDb.transaction();
}

void AlarmLog::endRun()
{
    applyPending();
    QMutexLocker lock(&mDbMutex);
    mDb.commit();
}
