// The software package upgrade of SystemMessage: the chosen package, its
// fields, the installation task and the progress window.
#include "SystemMessage.h"

#include "Globals.h"
#include "ModelBase.h"
#include "control/FileControl.h"
#include "control/UnitControl.h"
#include "platform/CommandLines.h"
#include "platform/CommandRunner.h"
#include "platform/Paths.h"
#include "protocol/ControlProtocol.h"
#include "rpc/CommPort.h"
#include "rpc/KespPort.h"
#include "rpc/UDPComm.h"
#include "view/MessageWin.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// Serves twice in checkDeb: as the start of the file name and as the exact value of the Package
// field.
const char AppName[] = "korvanta";
const char KeyringPath[] = "/opt/korvanta/upgrade-keyring.gpg";

// Cuts at the first NUL, so "ab\0cd" gives "ab", and takes everything when there is none. Latin-1
// maps each byte to one character, so odd bytes in tool output cannot make the decoding fail.
QString latin1UpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace

// What a unit has and what the package brings for it, as in V1.01->V1.02.
static QString upgradeText(const QString &installed, const QString &brought)
{
    return SystemMessage::shownVersion(installed) + QStringLiteral("->")
        + SystemMessage::shownVersion(brought);
}

// mUpFilePath starts with the name of a disk as the file model knows it, and that first part is
// exchanged for the disk's real path. Without a file control the path comes back unchanged.
QString SystemMessage::getDebAbsolutePath() const
{
    const QStringList parts = mUpFilePath.split(QLatin1Char('/'));
    if (!mFileControl || parts.isEmpty()) {
        qInfo() << "getDebAbsolutePath" << "mFileControl is null";
        return mUpFilePath;
    }
    QString path = mUpFilePath;
    // Replaced by position and length, not by text, so a later folder of the same name stays:
    // "usb/usb/a.deb" with the disk path "/mnt/u" becomes "/mnt/u/usb/a.deb".
    path.replace(0, parts.first().size(), mFileControl->getFileModel()->getDiskPath(parts.first()));
    qInfo() << "Deb path:" << path;
    return path;
}

// Each line with exactly one ": " becomes an entry. The name is trimmed because dpkg indents its
// fields: " Version: 1.02" is stored as "Version" with "1.02". When a name comes twice, the later
// line wins.
QMap<QString, QString> SystemMessage::parseDebFields(const QString &output)
{
    QMap<QString, QString> fields;
    const QStringList lines = output.split(QLatin1Char('\n'), QString::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList pieces = line.split(QStringLiteral(": "));
        // A value that itself holds ": " cannot be told from its name.
        if (pieces.size() != 2)
            continue;
        fields.insert(pieces.at(0).trimmed(), pieces.at(1));
    }
    return fields;
}

// A failed dpkg needs no branch of its own: without output the map is empty, and checkDeb then
// finds no Package field and refuses the file.
QMap<QString, QString> SystemMessage::readDebFields(const QString &absolutePath)
{
    // The path is one argument: a folder named like an option or holding
    // blanks never becomes an option of a tool that runs as root.
    qInfo() << "dpkg --info" << absolutePath;
    const platform::CommandResult result
        = platform::runCommand(QStringLiteral("dpkg"), { QStringLiteral("--info"), absolutePath });
    return parseDebFields(latin1UpToNul(result.out));
}

bool SystemMessage::isDebianVersion(const QString &version)
{
    // An optional epoch, an upstream part that starts with a digit, and at most one revision after
    // a hyphen. "1:2.0~rc1-3" matches; "V1.02" does not because of its first letter, nor does
    // "1.0-2-3" because of its second hyphen.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]+:)?[0-9][A-Za-z0-9.+~]*(-[A-Za-z0-9.+~]+)?$"));
    return pattern.match(version).hasMatch();
}

bool SystemMessage::checkDebSignature(const QString &absolutePath)
{
    const QString keyring = platform::path(QLatin1String(KeyringPath));
    if (!QFileInfo(keyring).isFile()) {
        qWarning() << "no upgrade keyring: package not signature-checked" << absolutePath;
        return true;
    }
    // The signature is a separate file beside the package, its name being the whole package name
    // plus ".sig": "a_arm64.deb" needs "a_arm64.deb.sig" in the same folder.
    const QString signature = absolutePath + QStringLiteral(".sig");
    if (!QFileInfo(signature).isFile()) {
        qWarning() << "package signature missing:" << signature;
        return false;
    }
    // The order of the last two arguments matters: gpgv takes the signature first and then the
    // file that it signs.
    const platform::CommandResult result = platform::runCommand(QStringLiteral("gpgv"),
        { QStringLiteral("--keyring"), keyring, signature, absolutePath });
    if (!result.ok()) {
        qWarning() << "package signature refused:" << absolutePath << result.exitCode;
        return false;
    }
    return true;
}

// For callers that need the verdict but not the fields: the click on "Upgrade" and the task just
// before it installs.
bool SystemMessage::isValidDeb(const QString &absolutePath)
{
    return checkDeb(absolutePath, nullptr);
}

// The tests on the path come first, so dpkg is not started for a file whose name or place already
// rules it out. The signature is checked last, on a package whose fields were accepted.
bool SystemMessage::checkDeb(const QString &absolutePath, QMap<QString, QString> *fieldsRead)
{
    const QFileInfo info(absolutePath);
    // An absolute path also starts with "/", so dpkg cannot take it for an option.
    // "/mnt/u/korvanta_1.02_arm64.deb" gets past this test if it is an existing file.
    if (!QDir::isAbsolutePath(absolutePath)
        || !info.fileName().startsWith(QLatin1String(AppName))
        || !absolutePath.endsWith(QLatin1String("_arm64.deb")) || !info.isFile())
        return false;
    // The file name does not decide what dpkg installs: the package's own
    // fields do.
    const QMap<QString, QString> fields = readDebFields(absolutePath);
    // A missing field reads as an empty string, which equals neither expected name and does not
    // match the version pattern, so it is refused like a wrong one.
    if (fields.value(QStringLiteral("Package")) != QLatin1String(AppName)
        || fields.value(QStringLiteral("Architecture")) != QLatin1String("arm64")
        || !isDebianVersion(fields.value(QStringLiteral("Version")))) {
        qWarning() << "package fields refused:" << fields.value(QStringLiteral("Package"))
                   << fields.value(QStringLiteral("Architecture"))
                   << fields.value(QStringLiteral("Version"));
        return false;
    }
    // Filled before the signature is checked, so the map can hold fields although the result is
    // false. Callers must go by the result, as onUpFilePath does.
    if (fieldsRead)
        *fieldsRead = fields;
    return checkDebSignature(absolutePath);
}

void SystemMessage::onUpFilePath()
{
    const QString path = getDebAbsolutePath();
    QMap<QString, QString> fields;
    const bool valid = checkDeb(path, &fields);
    qInfo() << "onUpFilePath" << path << (valid ? "true" : "false");
    // A refused package leaves the version texts as they were; the user hears of it when "Upgrade"
    // is pressed.
    if (!valid)
        return;
    qDebug() << fields;
    if (fields.contains(QStringLiteral("Version")))
        setUpFirmVersion(shownVersion(fields.value(QStringLiteral("Version"))));
    // This field is optional: a package without it leaves the shown MCU version untouched.
    if (fields.contains(QStringLiteral("X-MainMCU")))
        setUpMcuVersion(shownVersion(fields.value(QStringLiteral("X-MainMCU"))));
    setDebUnitVersion(fields);
}

// Makes the prefix uniform without doubling it: "1.02" becomes "V1.02", while "V1.02" and "v1.02"
// stay as they are.
QString SystemMessage::shownVersion(const QString &version)
{
    if (version.startsWith(QLatin1Char('V')) || version.startsWith(QLatin1Char('v')))
        return version;
    return QStringLiteral("V") + version;
}

// Exchanges the fourth character from the end: "X-ZA100" with 'C' becomes "X-ZC100". A key of
// fewer than four characters has no such place and is returned unchanged.
QString SystemMessage::wirelessToWired(const QString &key, QChar letter)
{
    if (key.size() < 4)
        return key;
    QString changed = key;
    changed[changed.size() - 4] = letter;
    return changed;
}

// Both lists leave here with their full length, 4 and 7 entries, even when the result is false, so
// callers may index them without asking first.
bool SystemMessage::installedUnitVersions(QStringList &units, QStringList &wireless)
{
    const QString none = QStringLiteral("-");
    units = QStringList { none, none, none, none };
    wireless = QStringList { none, none, none, none, none, none, none };
    if (!mUnitControl)
        return false;
    // Before the unit control has its table (early in start-up) every
    // entry shows "-".
    const QJsonArray table = unitTable();
    if (table.size() != 11)
        return false;
    // The first 4 rows fill units and the other 7 fill wireless: row 4 goes to wireless[0] and row
    // 10 to wireless[6].
    for (int i = 0; i < 11; ++i) {
        const QJsonObject row = table.at(i).toObject();
        const QString model = row.value(QStringLiteral("model")).toString();
        // A wireless unit reports its own firmware and its card's as "own/card".
        const QString version
            = row.value(QStringLiteral("version")).toString().section(QLatin1Char('/'), 0, 0);
        // A row without a model or a version keeps the "-" set above, so the positions of the
        // other rows do not shift.
        if (model == none || model.isEmpty() || version == none || version.isEmpty())
            continue;
        (i < 4 ? units[i] : wireless[i - 4]) = shownVersion(version);
    }
    return true;
}

bool SystemMessage::setDebUnitVersion(const QMap<QString, QString> &fields)
{
    if (!mUnitControl) {
        qInfo() << "setDebUnitVersion" << "mUnitControl is null";
        return false;
    }
    const QJsonArray table = unitTable();
    if (table.size() != 11) {
        qWarning() << "unit info size error:" << table.size();
        return false;
    }
    // Each connected unit shows its installed version; what the package
    // brings for its model replaces that text.
    QStringList units;
    QStringList wireless;
    // The result can be ignored: the lists are full length either way, which the indexes below
    // rely on.
    installedUnitVersions(units, wireless);
    for (int i = 0; i < 11; ++i) {
        const QJsonObject row = table.at(i).toObject();
        const QString model = row.value(QStringLiteral("model")).toString();
        const QString version = row.value(QStringLiteral("version")).toString();
        if (model != QLatin1String("-"))
            qDebug() << i << row;
        // The package names its firmware by model, one "X-" field for each, so a model it brings
        // nothing for finds no key and keeps its installed version.
        const QString key = QStringLiteral("X-") + model;
        qDebug() << model << key << version;
        if (i < 4) {
            if (fields.contains(key))
                units[i] = upgradeText(version, fields.value(key));
            continue;
        }
        // A wireless entry can take two lines, the unit's own firmware first and the card's after
        // it.
        QString &entry = wireless[i - 4];
        bool fromPackage = false;
        const QString head = version.section(QLatin1Char('/'), 0, 0);
        // The wireless unit's own firmware is named with 'C' where the card's has 'A'.
        const QString wirelessKey = wirelessToWired(key, QLatin1Char('C'));
        if (fields.contains(wirelessKey)) {
            entry = upgradeText(head, fields.value(wirelessKey));
            fromPackage = true;
        }
        // With both fields present the second text goes on a new line. With this one alone the
        // entry is cleared first, otherwise the installed version would stand in front of the new
        // text.
        if (fields.contains(key)) {
            if (fromPackage)
                entry += QLatin1Char('\n');
            else
                entry.clear();
            entry += upgradeText(head, fields.value(key));
        }
    }
    setUpUnitVersion(units);
    setUpWirelessVersion(wireless);
    return true;
}

void SystemMessage::onUpgradeClicked()
{
    qInfo() << "--click upgrade";
    const QString path = getDebAbsolutePath();
    if (mUpFilePath.isEmpty() || path.isEmpty()) {
        MessageWin::getInstance(MSG_SELECT_DEB)->showWin();
        MessageWin::getInstance(MSG_SELECT_DEB)->closeWin();
        return;
    }
    // Checked again here because the file may have been removed or exchanged since it was chosen.
    if (!isValidDeb(path)) {
        MessageWin::getInstance(MSG_INVALID_DEB)->showWin();
        initDebVersion();
        qWarning() << "update deb invalid";
        MessageWin::getInstance(MSG_INVALID_DEB)->closeWin();
        return;
    }
    // Both states are switched only after the package has passed, so a refused one leaves them
    // alone, and before the task starts, so they hold during the whole installation.
    CommPort::getIntance()->getUDPComm()->setSystemUpgradeState(true);
    KespPort::getInstance()->setIsAllowedSelected(false);
    // Never closed: the instrument is restarted after the upgrade.
    MessageWin::getInstance(MSG_UPGRADING)->showUpdate();

    // Must come before the task starts: a signal reaches only the connections that exist when it
    // is emitted, so early output lines would be lost.
    connectUpgradeSignals();
    performUpgradeTask(path);
}

// Qt::UniqueConnection works with member functions but not with lambdas, so these slots have to
// stay methods. sigUpdateMsg must be emitted from another thread than this object's, since a
// blocking queued call within one thread deadlocks.
void SystemMessage::connectUpgradeSignals()
{
    // The task emits on a pool thread: queued, in emission order. Each is
    // made once, however often "Upgrade" is pressed.
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(this, &SystemMessage::sigUpdateDebug, this, &SystemMessage::onUpdateDebug, unique);
    connect(this, &SystemMessage::sigUpdateInsert, this, &SystemMessage::onUpdateInsert, unique);
    connect(this, &SystemMessage::sigDebInstallFail, this, &SystemMessage::onDebInstallFail, unique);
    connect(this, &SystemMessage::sigUpgradeComplete, this, &SystemMessage::onUpgradeComplete,
        unique);
    // The frame is built and sent on the GUI thread, where the board link
    // lives, while the task waits.
    connect(this, &SystemMessage::sigUpdateMsg, this, &SystemMessage::sendUpdateFrame,
        Qt::ConnectionType(Qt::BlockingQueuedConnection | Qt::UniqueConnection));
}

void SystemMessage::sendUpdateFrame(uchar order, QByteArray data, int index)
{
    // Cleared before the frame goes out; cleared afterwards, it could wipe out a reply that had
    // already arrived.
    mUpdateReply.store(false);
    // A sender set here takes the place of the protocol object and gets the same three values.
    if (mFrameSender)
        mFrameSender(order, data, index);
    else
        ControlProtocol::getInstance()->sendUpdateMsg(order, data, index);
}

// Returns at once. The path is captured by value because the caller's string may be gone when the
// task runs; this object must outlive the task.
void SystemMessage::performUpgradeTask(const QString &absolutePath)
{
    QtConcurrent::run(QThreadPool::globalInstance(),
        [this, absolutePath] { runUpgradeTask(absolutePath); });
}

// Runs on a pool thread, so it reaches the window only through signals and queued calls. Each way
// out ends with sigUpgradeComplete, whatever the outcome.
void SystemMessage::runUpgradeTask(const QString &absolutePath)
{
    // The file may have changed since it was chosen.
    if (!isValidDeb(absolutePath)) {
        qWarning() << "update deb invalid";
        // Queued before sigUpgradeComplete, so the failure flag is set by the time
        // onUpgradeComplete looks at it. In the other order the title would first announce
        // success.
        QMetaObject::invokeMethod(this, "onDebInvalidAtInstall", Qt::QueuedConnection);
        qDebug() << "update done";
        emit sigUpgradeComplete();
        return;
    }
    QString errorText;
    // Never stopped half-way: a cut installation leaves neither version working.
    const platform::CommandResult result = platform::runCommandLines(QStringLiteral("dpkg"),
        { QStringLiteral("-i"), absolutePath },
        [this](const QByteArray &line) {
            const QString text = latin1UpToNul(line).trimmed();
            qDebug() << text;
            emit sigUpdateDebug(text);
        },
        -1, &errorText);
    // The exit code alone does not decide: it means nothing when dpkg did not start or crashed.
    if (!result.started || result.crashed || result.exitCode != 0) {
        // exitStatus is 1 for a crash and 0 otherwise, so "exitStatus:0 exitCode:2" means that
        // dpkg ended by itself with code 2.
        emit sigUpdateDebug(QStringLiteral("%1 exitStatus:%2 exitCode:%3")
                                .arg(errorText)
                                .arg(result.crashed ? 1 : 0)
                                .arg(result.exitCode));
        // The settings of the version that stays are kept.
        emit sigDebInstallFail();
    } else {
        qInfo() << "deb install sucess";
        emit sigUpdateDebug(QStringLiteral("--deb install sucess"));
        updateMainAndSub();
        // The next start uses the factory settings and an empty buffer.
        for (const QString &folder :
            { BUFFER_PATH, platform::appDir() + QStringLiteral("/config") }) {
            // A relative folder would be resolved against the current working directory, so the
            // deletion could hit something else; it is skipped.
            if (QDir::isAbsolutePath(folder))
                ModelBase::deleteDirIfExist(folder);
        }
    }
    qDebug() << "update done";
    emit sigUpgradeComplete();
}

void SystemMessage::onUpdateDebug(QString info)
{
    MessageWin::getInstance()->appendUpdateInfo(info);
}

void SystemMessage::onUpdateInsert(QString info)
{
    qDebug() << info;
    MessageWin::getInstance()->insertUpdateInfo(info);
}

void SystemMessage::onDebInstallFail()
{
    qDebug() << "on deb install fail";
    // Tells onUpgradeComplete, which still follows, to keep the failure title.
    mDebInstallFailed = true;
    MessageWin::setUpdateTitle(MSG_UPGRADE_FAILED);
}

// Called by its name as a string in runUpgradeTask, so it must stay a slot or invokable and be
// renamed in both places.
void SystemMessage::onDebInvalidAtInstall()
{
    mDebInstallFailed = true;
    MessageWin::setUpdateTitle(MSG_INVALID_DEB);
    initDebVersion();
}

void SystemMessage::onUpgradeComplete()
{
    qDebug() << "on upgrade complete";
    // The signal means that the task has ended, not that it succeeded; the flag makes the
    // difference.
    if (mDebInstallFailed)
        return;
    MessageWin::setUpdateTitle(MSG_UPGRADE_DONE);
}

// May be called from any thread as long as this object's event loop runs. Without a unit control
// the table is empty, which the callers' test for 11 rows turns away.
QJsonArray SystemMessage::unitTable()
{
    QJsonArray table;
    if (!mUnitControl)
        return table;
    // The table belongs to the GUI thread.
    const Qt::ConnectionType type = QThread::currentThread() == thread()
        ? Qt::DirectConnection
        : Qt::BlockingQueuedConnection;
    // Direct on the object's own thread, where a blocking call would wait for itself. Both types
    // finish before invokeMethod returns, so the lambda may fill the local table by reference.
    QMetaObject::invokeMethod(
        this, [this, &table] { table = mUnitControl->mUnitConnModel.getUnitList(); }, type);
    return table;
}
