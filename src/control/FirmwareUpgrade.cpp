// The unit firmware upgrade of SystemMessage: the images the package placed
// in the update folder go to the main microcontroller, the cards and the
// connected wireless units in 512-byte packs, each message acknowledged.
#include "SystemMessage.h"

#include "control/UnitControl.h"
#include "platform/NestedWait.h"
#include "platform/Paths.h"
#include "protocol/CommBase.h"
#include "protocol/ControlProtocol.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QThread>

namespace {

const char UpdateDir[] = "/opt/korvanta/update";
const char ConfigIni[] = "/opt/korvanta/config.ini";
// Used both to cut the image and to compute the pack count in the header, so the two agree. The
// last pack may be shorter; it is not padded.
const int PackSize = 512;

// Reads a fixed-width text field: everything from the first NUL on is dropped, and a field without
// a NUL is used whole. The bytes "AB", NUL, NUL give "AB"; a field of NULs or spaces gives an
// empty text, which getUpFileData refuses.
QString headerField(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul)).trimmed();
}

// Writes the lowest `bytes` bytes of value, highest first, whatever the byte order of the host.
// For 0x0514 and 2 bytes the shifts are 8 and 0, which appends 05 14; bits above the given width
// are dropped.
void appendBigEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// How a task reaches an object of the GUI thread: directly when it is there
// already, else blocking until the GUI thread has handled the call.
Qt::ConnectionType towards(const QObject *object)
{
    // A blocking queued call to the calling thread itself would deadlock, hence the direct call in
    // that case.
    return QThread::currentThread() == object->thread() ? Qt::DirectConnection
                                                        : Qt::BlockingQueuedConnection;
}

} // namespace

// Both limits are inclusive. A missing key gives the fallback silently, while a text that is no
// number or lies outside the limits gives it with a warning: a stored RetryCount of 2000 against 0
// to 1000 becomes 10.
int SystemMessage::updateSetting(const QString &key, int fallback, int low, int high)
{
    const QSettings ini(platform::path(QLatin1String(ConfigIni)), QSettings::IniFormat);
    const QVariant value = ini.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    // A negative wait would block the task for good.
    if (!ok || number < low || number > high) {
        qWarning() << key << "out of range:" << value.toString() << "using" << fallback;
        return fallback;
    }
    return number;
}

// Handles the images one after the other and returns only when the last one is through. A file
// that fails does not stop the following ones, since onUpgradeFile reports no result.
void SystemMessage::updateMainAndSub()
{
    // The messages go out through a blocking call to the GUI thread.
    if (QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        qWarning() << "updateMainAndSub refused on the GUI thread";
        return;
    }
    qDebug() << "update main and sub start";
    const QDir dir(platform::path(QLatin1String(UpdateDir)));
    // The file names decide the order of the upgrade, because the loop below takes the list as
    // sorted here.
    const QFileInfoList files = dir.entryInfoList(
        { QStringLiteral("*.bin") }, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (files.isEmpty()) {
        qInfo() << "no update bin file";
        return;
    }
    mRetryCount = updateSetting(QStringLiteral("Update/RetryCount"), 10, 0, 1000);
    mTimeout = updateSetting(QStringLiteral("Update/Timeout"), 500, 1, 60000);
    qDebug() << "--Update/RetryCount" << mRetryCount;
    qDebug() << "--Update/Timeout" << mTimeout;

    ControlProtocol *link = ControlProtocol::getInstance();
    // This method can run more than once on the same object; without the unique connection each
    // run would add another delivery of every reply.
    connect(link, &ControlProtocol::sigUpdateReply, this, &SystemMessage::onUpdateReply,
        Qt::UniqueConnection);
    connect(link, &ControlProtocol::sigVersionReply, this, &SystemMessage::onVersionReply,
        Qt::UniqueConnection);

    for (const QFileInfo &file : files)
        onUpgradeFile(file);
    // -2 belongs to no target (-1 is the main microcontroller, 0 to 10 are the table rows), so a
    // reply that arrives after the upgrade matches nothing.
    mUpdateTarget.store(-2);
    qDebug() << "update unit done";
}

// Picks the targets by the model name in the image header. "MainMCU" goes to index -1; any other
// name goes to each row of the unit table with the same model, so one file can serve several units
// in turn.
void SystemMessage::onUpgradeFile(const QFileInfo &file)
{
    qInfo() << "--upgrade file:" << file.fileName();
    QByteArray image;
    QString model;
    QString version;
    if (!getUpFileData(file.absoluteFilePath(), image, model, version))
        return;

    if (model == QLatin1String("MainMCU")) {
        emit sigUpdateDebug(QStringLiteral("--Updating MainMCU"));
        // Makes sendUpdateStart leave out the version check, which is made for cards and wireless
        // units only.
        mIsMainMcu = true;
        if (sendUpdateStart(image, -1))
            emit sigUpdateDebug(QStringLiteral("--Update MainMCU done"));
        return;
    }

    qInfo() << "mode" << model << "version" << version;
    if (!mUnitControl) {
        qInfo() << "onUpgradeFile" << "mUnitControl is null";
        return;
    }
    const QJsonArray table = unitTable();
    // The row number doubles as the target index of the messages, with rows 0 to 3 for cards and 4
    // to 10 for wireless units. A table of another size would break that mapping, so nothing is
    // sent.
    if (table.size() != 11) {
        qWarning() << "unit info size error:" << table.size();
        return;
    }
    for (int i = 0; i < 11; ++i) {
        mIsMainMcu = false;
        const QJsonObject row = table.at(i).toObject();
        if (row.value(QStringLiteral("model")).toString() != model)
            continue;
        // Cards are updated whatever their "state" says; that field is looked at for wireless rows
        // only. Row 2 is shown as Unit3.
        if (i < 4) {
            const int slot = i + 1;
            emit sigUpdateDebug(QStringLiteral("--Updating Unit%1-%2").arg(slot).arg(model));
            const bool done = sendUpdateStart(image, qint8(i));
            emit sigUpdateDebug(
                QStringLiteral("--Update Unit%1 %2").arg(slot).arg(done ? "done" : "fail"));
            continue;
        }
        // A missing "state" reads as false, so such a wireless row is skipped like a disconnected
        // one.
        if (!row.value(QStringLiteral("state")).toBool())
            continue;
        ControlProtocol *link = ControlProtocol::getInstance();
        // The loader call counts wireless units from 0, so row 4 becomes 0. The call has been
        // carried out when invokeMethod returns, so the wait below starts after it.
        QMetaObject::invokeMethod(link, [link, i] { link->updataESP32(i - 4); }, towards(link));
        // The unit restarts into its loader before it takes the transfer.
        platform::waitEvents(mWirelessPrepareMs);
        // Row 4 is shown as Remote1 and row 10 as Remote7.
        const int number = i - 3;
        emit sigUpdateDebug(QStringLiteral("--Updating Remote%1-%2").arg(number).arg(model));
        const bool done = sendUpdateStart(image, qint8(i));
        emit sigUpdateDebug(
            QStringLiteral("--Update Remote%1 %2").arg(number).arg(done ? "done" : "fail"));
    }
}

// Splits a file into 8 bytes of model name, 4 bytes of version and the image. The output arguments
// are complete only when it returns true; a refusal over an empty field leaves the names already
// overwritten.
bool SystemMessage::getUpFileData(
    const QString &path, QByteArray &image, QString &model, QString &version)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The header takes 12 bytes, so 13 is the smallest file with any image in it. The upper limit
    // applies to the image without the header.
    const qint64 size = file.size();
    // Checked before anything is read: an oversized file never fills memory.
    if (size < 13 || size - 12 > mMaxImageSize) {
        qWarning() << path << " size error:" << size;
        return false;
    }
    // Each read moves the file position, so the order of these reads is the file layout: model,
    // version, then the rest as image.
    model = headerField(file.read(8));
    version = headerField(file.read(4));
    if (model.isEmpty() || version.isEmpty()) {
        qWarning() << " model version isEmpty";
        return false;
    }
    image = file.readAll();
    return true;
}

// Builds 10 bytes: image size, pack count and CRC, all big-endian. For 1300 bytes the size is 00
// 00 05 14 and the count is (1300 + 511) / 512 = 3, rounded up for the partial pack. The CRC
// covers the image only, without the 12 header bytes of the file.
QByteArray SystemMessage::updateInfoPayload(const QByteArray &image)
{
    const quint32 size = quint32(image.size());
    QByteArray payload;
    appendBigEndian(payload, size, 4);
    appendBigEndian(payload, (size + PackSize - 1) / PackSize, 4);
    appendBigEndian(payload, CommBase::crc16Ccitt(image.constData(), size), 2);
    return payload;
}

// Packs are numbered from 1, and the number precedes the data. Pack 3 of a 1300-byte image starts
// at offset 1024, where mid() returns the remaining 276 bytes, making a payload of 280.
QByteArray SystemMessage::updatePackPayload(const QByteArray &image, int pack)
{
    QByteArray payload;
    appendBigEndian(payload, quint32(pack), 4);
    payload.append(image.mid((pack - 1) * PackSize, PackSize));
    return payload;
}

// Takes one target through header, packs, check, a pause and the version check. Header and packs
// get up to four passes together; a header that fails ends the transfer at once, as do the later
// steps. True means that every step made for this target was acknowledged.
bool SystemMessage::sendUpdateStart(const QByteArray &image, qint8 index)
{
    // Must be set before the first message, because onUpdateReply drops replies from any index but
    // this one.
    mUpdateTarget.store(index);
    bool packsSent = false;
    for (int pass = 1; pass <= 4 && !packsSent; ++pass) {
        // Every pass starts from the header, so the target restarts too.
        if (!sendUpdateInfo(image, index)) {
            qWarning() << "sendUpdateInfo error";
            emit sigUpdateDebug(QStringLiteral("--send update info error"));
            return false;
        }
        packsSent = sendUpdatePack(image, index);
        if (!packsSent) {
            qInfo() << "retry times:" << pass;
            emit sigUpdateDebug(QStringLiteral("retry times:%1").arg(pass));
        }
    }
    if (!packsSent) {
        qWarning() << "sendUpdatePack error";
        emit sigUpdateDebug(QStringLiteral("--send update pack error"));
        return false;
    }
    if (!sendUpdateCheck(index)) {
        qWarning() << "sendUpdateCheck error";
        emit sigUpdateDebug(QStringLiteral("--send update check error"));
        return false;
    }
    const int versionWait = updateSetting(QStringLiteral("Update/VersionWait"), 5, 0, 600);
    qDebug() << "--Update/VersionWait" << versionWait;
    // The setting is in seconds and waitEvents gets it times 1000, as 5 becomes 5000; 0 skips the
    // pause.
    if (versionWait > 0)
        platform::waitEvents(versionWait * 1000);
    if (!mIsMainMcu && !sendVersionCheck(index)) {
        qWarning() << "sendVersionCheck error";
        emit sigUpdateDebug(QStringLiteral("--send version check error"));
        return false;
    }
    return true;
}

bool SystemMessage::sendUpdateInfo(const QByteArray &image, qint8 index)
{
    qDebug() << "sendUpdateInfo index:" << index << "size:" << image.size();
    const QByteArray payload = updateInfoPayload(image);
    // Worked out a second time for the log lines only; what is sent is the payload above.
    const quint32 size = quint32(image.size());
    const quint32 count = (size + PackSize - 1) / PackSize;
    const quint16 crc = CommBase::crc16Ccitt(image.constData(), size);
    qInfo() << "Pack Sum" << size << QString::number(size, 16).toUpper();
    qInfo() << "Pack Count:" << count << QString::number(count, 16).toUpper();
    qInfo() << "CRC:" << crc << QString::number(crc, 16).toUpper();
    qDebug() << "checkData:" << payload.toHex(' ');
    return sendUpdateMsg(CTRL_UPDATE_INFO, payload, index);
}

// Stops at the first pack that is not acknowledged, and the caller then begins again with the
// header instead of resuming here.
bool SystemMessage::sendUpdatePack(const QByteArray &image, qint8 index)
{
    qDebug() << "sendUpdatePack index:" << index << "size:" << image.size();
    const int count = (image.size() + PackSize - 1) / PackSize;
    emit sigUpdateDebug(QStringLiteral("["));
    int marked = 0;
    for (int pack = 1; pack <= count; ++pack) {
        qDebug() << "Pack index:" << pack;
        qInfo().noquote() << QStringLiteral("send pack progress(%1/%2)").arg(pack).arg(count);
        if (!sendUpdateMsg(CTRL_UPDATE_PACK, updatePackPayload(image, pack), index)) {
            qWarning() << "send update msg fail";
            return false;
        }
        const int percent = pack * 100 / count;
        // Adds a mark once at least 3 percent have passed since the last one, which keeps the bar
        // to 33 marks at most. With 200 packs the first comes at pack 6 (3 %) and the next at pack
        // 12; with 3 packs each one adds a mark (33, 66, 100).
        if (percent - marked >= 3) {
            qDebug() << "cur percent:" << percent << "%";
            emit sigUpdateInsert(QStringLiteral(">"));
            marked = percent;
        }
    }
    qDebug() << index << "sendUpdatePack ok";
    emit sigUpdateInsert(QStringLiteral("]"));
    return true;
}

// Carries no data, since size, pack count and CRC already went out with sendUpdateInfo.
bool SystemMessage::sendUpdateCheck(qint8 index)
{
    return sendUpdateMsg(CTRL_UPDATE_VERIFY, QByteArray(), index);
}

bool SystemMessage::sendVersionCheck(qint8 index)
{
    return sendUpdateMsg(CTRL_UPDATE_CHECK, QByteArray(), index);
}

// Sends one message up to five times (attempts -1 to 3) until it is acknowledged. With the
// defaults of 10 retries and 500 ms, one attempt lasts up to 11 waits or 5.5 s, so an unreachable
// target costs about 27.5 s per message.
bool SystemMessage::sendUpdateMsg(quint8 order, const QByteArray &data, qint8 index)
{
    bool sent = false;
    for (int attempt = -1; attempt <= 3; ++attempt) {
        // Set again for each attempt, as sendUpdateMsgTry clears it when it sends and would
        // otherwise only wait.
        mNeedSend = true;
        sent = sendUpdateMsgTry(order, data, index, 0);
        if (sent)
            break;
        qInfo() << "try send:" << attempt;
    }
    return sent;
}

// A small loop with three outcomes per turn: give up, send, or look for the reply and wait. It
// sends once per call; `periods` counts the waits, not the sends.
bool SystemMessage::sendUpdateMsgTry(quint8 order, const QByteArray &data, qint8 index, int periods)
{
    for (;;) {
        // The count is compared after it was raised, so a retry count of 0 still allows one wait.
        if (periods > mRetryCount) {
            qWarning() << "try too many times:" << periods;
            return false;
        }
        if (mNeedSend) {
            mNeedSend = false;
            // Cleared right before the send: only a reply to this message
            // counts, never a late or repeated one for an earlier message.
            mUpdateReply.store(false);
            emit sigUpdateMsg(order, data, index);
            qInfo() << "===emit sendsig===";
            continue;
        }
        // Reads and clears the flag in one step, so one reply acknowledges one message. The turn
        // after a send comes here first, and a reply that arrived meanwhile needs no wait.
        if (mUpdateReply.exchange(false)) {
            qInfo() << "===send sucess===";
            return true;
        }
        qDebug() << "wait for reply" << mTimeout << "ms";
        platform::NestedWait wait;
        wait.wakeOn(ControlProtocol::getInstance(), &ControlProtocol::sigUpdateReply);
        wait.wakeOn(this, &SystemMessage::sigReplyTaken);
        qDebug() << "loop exec";
        // The condition is the flag rather than the wake-up, because sigUpdateReply also fires for
        // units that are not the target.
        wait.until(mTimeout, [this] { return mUpdateReply.load(); });
        qDebug() << "loop quit";
        ++periods;
        qInfo() << "wait times:" << periods;
    }
}

// Accepts a reply only from the current target: with index 3 being updated, a late reply from
// index 2 is logged and dropped.
void SystemMessage::onUpdateReply(int index)
{
    qInfo() << "===Reply OK===" << index;
    if (index != mUpdateTarget.load()) {
        qInfo() << "reply from" << index << "is not the target" << mUpdateTarget.load();
        return;
    }
    mUpdateReply.store(true);
    // Emitted after the flag is stored, so that a wait woken by it finds the flag set.
    emit sigReplyTaken();
}

// Serves two purposes: a version from the current target acknowledges the pending message, and a
// version from any known index updates the displayed one, even when that unit is not being
// updated.
void SystemMessage::onVersionReply(QString ver, int index)
{
    qInfo() << "===VReply OK===" << index << ver;
    if (index == mUpdateTarget.load())
        mUpdateReply.store(true);
    if (index == -1) {
        setUpMcuVersion(shownVersion(ver));
    } else if (index >= 0 && index <= 3 && mUpUnitVersion.size() == 4) {
        // The size test in the condition keeps list[index] within bounds; a list of another length
        // ends in the warning below.
        QStringList list = mUpUnitVersion;
        list[index] = shownVersion(ver);
        setUpUnitVersion(list);
        emit sigUpdateDebug(QStringLiteral("--Unit%1 Version:%2").arg(index + 1).arg(ver));
    } else if (index >= 4 && index <= 10 && mUpWirelessVersion.size() == 7) {
        // Wireless indexes are shifted by 4 for the list and by 3 for the text: index 6 is entry 2
        // and shown as Remote3.
        QStringList list = mUpWirelessVersion;
        list[index - 4] = shownVersion(ver);
        setUpWirelessVersion(list);
        emit sigUpdateDebug(QStringLiteral("--Remote%1 Version:%2").arg(index - 3).arg(ver));
    } else {
        qWarning() << "unkwon index:" << index;
    }
}
