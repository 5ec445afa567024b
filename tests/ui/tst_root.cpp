// The root window of the touch interface, loaded from the program's resources
// with the thirteen controls wired as start-up wires them.
#include "GlobalConst.h"
#include "view/DialogSupport.h"

#include "HubFixture.h"
#include "LogCapture.h"
#include "RootControls.h"

#include <QJSValue>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

namespace {
// One parsed receiver line. receiversOf fills it by position with class, object name and
// signature, so reordering the first three fields would silently mix them up.
struct Receiver
{
    QString className;
    QString objectName;
    QString method;
    // The object name is left out, so the table needs just class and signature, as in
    // "FileModel::onEnter()". The lone-control test reads objectName directly instead.
    QString name() const { return className + QStringLiteral("::") + method; }
};

// The named receivers of each signal of `sender`, as Qt's own connection
// dump lists them. Functor connections (QML's own) carry no name and are
// left out: the controls connect by signature.
QMultiMap<QString, Receiver> receiversOf(QObject *sender)
{
    QStringList lines;
    {
        // The inner block limits the capture to the dump itself. The messages are copied out
        // before the capture is destroyed, and parsing then runs without it.
        LogCapture dump(LogCapture::PassOn::Nothing);
        sender->dumpObjectInfo();
        lines = dump.messages();
    }

    // Keyed by signal signature with one entry per connection. Equal entries are kept, so a
    // receiver connected twice shows up twice and fails the comparison with the table.
    QMultiMap<QString, Receiver> result;
    // The dump is read as a small state machine: a section heading switches signalsOut, a "signal:
    // " line sets the current signal, and the arrow lines after it belong to that signal. Incoming
    // connections are skipped because the flag is off in their section.
    bool signalsOut = false;
    QString signal;
    for (const QString &line : qAsConst(lines)) {
        const QString text = line.trimmed();
        if (text == QLatin1String("SIGNALS OUT")) {
            signalsOut = true;
        } else if (text == QLatin1String("SIGNALS IN")) {
            signalsOut = false;
        } else if (signalsOut && text.startsWith(QLatin1String("signal: "))) {
            signal = text.mid(8);
        } else if (signalsOut && text.startsWith(QLatin1String("--> "))) {
            // For example, "--> FileModel::lone onEnter()" splits into "FileModel::lone" and
            // "onEnter()", giving class FileModel, object name lone and method onEnter().
            // Normalised signatures carry no spaces here, so two parts are expected. An object
            // name with a space would yield more parts, and its line would be dropped.
            const QStringList parts = text.mid(4).split(QLatin1Char(' '));
            if (parts.size() == 2) {
                const int colons = parts[0].indexOf(QLatin1String("::"));
                result.insert(
                    signal, { parts[0].left(colons), parts[0].mid(colons + 2), parts[1] });
            }
        }
    }
    return result;
}

// Sorting makes the result independent of the order in which the connections were made. A signal
// without named receivers gives an empty list, which is what the table rows with {} expect.
QStringList receiverNames(const QMultiMap<QString, Receiver> &receivers, const QString &signal)
{
    QStringList names;
    for (const Receiver &r : receivers.values(signal))
        names << r.name();
    names.sort();
    return names;
}

// The interface-wide signals and the receivers that must be connected to
// them, normalised as Qt lists them.
const QList<QPair<const char *, QStringList>> kSignalTable = {
    { "alarmcontrol(bool)", { "AlarmControl::initUI(bool)" } },
    { "channelcontrol(bool)", { "ChannelControl::initUI(bool)" } },
    { "filecontrol(bool)", { "FileControl::initUI(bool)" } },
    { "measurecontrol(bool)", { "MeasureControl::initUI(bool)" } },
    { "operationcontrol(bool)", { "OperationControl::initUI(bool)" } },
    { "savecontrol(bool)", { "SaveControl::initUI(bool)" } },
    { "systemsetupcontrol(bool)", { "SystemSetupControl::initUI(bool)" } },
    { "triggercontrol(bool)", { "TriggerControl::initUI(bool)" } },
    { "unitcontrol(bool)", { "UnitControl::initUI(bool)", "WaveControl::initUI(bool)" } },
    { "wavecontrol(bool)", {} },
    { "sigTrack()", { "WavePaintedItem::sigTrackClicked()" } },
    { "sigManualTrig()", { "TriggerControl::sigManualTrig()" } },
    { "fullchange(bool)", {} },
    { "sigDisplayIndex(int)", {} },
    { "sigOpenUnitPage()", {} },
    { "clearalarm()", { "AlarmModel::onClearAlarm()" } },
    { "handleunit(int,QString)", { "UnitControl::onExecBtn(int,QString)" } },
    { "updateValChange(QString,QString)", { "UnitControl::onUpdateValChange(QString,QString)" } },
    { "subunittype(QString,int)", { "ChannelControl::initSubModualUI(QString,int)" } },
    { "zero()", { "ChannelControl::onZeroAdjust()" } },
    { "contchange(QString,QString,QString,QVariant)",
        { "ChannelControl::onContChange(QString,QString,QString,QVariant)" } },
    { "numericalchange(QVariant,QVariant,QVariant)",
        { "OperationControl::onNumClacChange(QVariant,QVariant,QVariant)" } },
    { "waveformchange(QString,QString,QVariant)",
        { "OperationControl::onWaveformChange(QString,QString,QVariant)" } },
    { "changealms(int,QString,QVariant)",
        { "AlarmControl::onAlarm1To8ArgsChange(int,QString,QVariant)" } },
    { "excuteclick()", { "WaveControl::sigManualExecute()" } },
    { "leftbtn()", { "FileModel::onUpPath()" } },
    { "rightbtn()", { "FileModel::onDownPath()" } },
    { "sigFormat()", { "FileModel::onFormat()" } },
    { "exituu()", { "FileModel::onQuitUsb()" } },
    { "newfile()", { "FileModel::onNewFile()" } },
    { "copyfile(QString,QString)", { "FileModel::onCopyFile(QString,QString)" } },
    { "pastefile()", { "FileModel::onPasteFile()" } },
    { "shearfile(QString,QString)", { "FileModel::onCuttingFile(QString,QString)" } },
    { "delectfile(QString,QString)", { "FileModel::onDeleteFile(QString,QString)" } },
    { "confirmbtn()", { "FileModel::onEnter()" } },
    { "uploadfile(QString,QString)", { "FileModel::onPutBtn(QString,QString)" } },
    { "downloadfile(QString,QString)", { "FileModel::onGetBtn(QString,QString)" } },
    { "toExcrouter(QString)", { "SaveControl::onToExcrouter(QString)" } },
    { "renamefile(QString,QString,QString)",
        { "FileModel::onRenameFile(QString,QString,QString)" } },
    { "doubledirectory(QString,QString)", { "FileModel::onDoubleClick(QString,QString)" } },
    { "sigPopup(QString)", { "ScreenControl::onPopup(QString)" } },
    { "sigUpgrade()", { "SystemMessage::onUpgradeClicked()" } },
    { "sigUpgradsPopup()", { "SystemMessage::onUpgradePopup()" } },
    { "sigOpenTcpIp()", { "SystemSetupControl::onOpenTcpIp()" } },
    { "sigSysInitSet()", { "SystemSetupControl::onInitSetting()" } },
    { "dateSetting()", {} },
    { "selfTest(bool)", { "SystemSetupControl::onSelfTest(bool)" } },
    { "sigTcpip()", { "SystemSetupControl::onTcpBing()" } },
    { "sigEntry()", { "SystemSetupControl::onFtpSerEnter()" } },
    { "sigConnect()", { "SystemSetupControl::onFtpClientConn()" } },
    { "sigDisconnect()", { "SystemSetupControl::onFtpClientDisConn()" } },
    { "sigApply()", { "SystemSetupControl::onWifiApply()" } },
    { "sigSyncNow()", { "SystemSetupControl::onNTPSyncNow()" } },
    { "sigApplys()", { "SystemSetupControl::onNTPApply()" } },
    { "sigSystemTestBtnFocus()", {} },
    { "sigCloseFullScreen()", {} },
    { "toFile()", {} },
    { "savemanual()", { "SaveControl::onManualSave()" } },
    { "sigRecoverFocus()", {} },
    { "virtuallyrename()", {} },
};

// Calls a QML function by name and returns its result. Such a function takes its parameters as
// QVariant and is looked up by their number, so args must hold one entry per declared parameter,
// with an invalid QVariant for an unused one. At most eight fit, which is what the "verification"
// rows pass.
QVariant call(QObject *root, const char *function, const QVariantList &args)
{
    QVariant result;
    QGenericArgument a[8];
    // Q_ARG stores the address of the list's element, not a copy, so args has to outlive the
    // invocation. Slots left default-constructed mark the end of the argument list.
    for (int i = 0; i < args.size(); ++i)
        a[i] = Q_ARG(QVariant, args[i]);
    const bool ok = QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result), a[0],
        a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    // A failed invocation returns a text of its own rather than an empty variant, so a row that
    // expects "" does not pass by accident.
    return ok ? result : QVariant(QStringLiteral("<call failed>"));
}

// Searches the whole object tree below the window and returns the first match, or null. The
// comparison is by prefix because Qt appends a generated suffix to the class name of a type
// defined in QML.
QObject *keyboardOf(QQuickWindow *root)
{
    for (QObject *child : root->findChildren<QObject *>()) {
        if (QByteArray(child->metaObject()->className()).startsWith("Mykeyboard"))
            return child;
    }
    return nullptr;
}

// A QML `var` property as a plain variant.
QVariant plain(const QVariant &value)
{
    // A JavaScript array held in a `var` property reaches C++ wrapped in a QJSValue. Without
    // unwrapping, toList() and toStringList() on the variant would not see its elements. Other
    // values pass through unchanged.
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}
} // namespace

// Tests that change wiring, visibility or handlers build their own RootControls, so they cannot
// disturb each other. The signal table and the script functions share one window to save loading
// it for each row. The script function test does write to that window, but sets the properties its
// rows depend on before each call.
class TestRootWindow : public QObject
{
    Q_OBJECT
    // The channel control's registry reaches the board-link hub, which only
    // a test root with stub commands may build.
    QScopedPointer<HubFixture> mHub;
    // One wired window for the read-only table tests.
    QScopedPointer<RootControls> mShared;
    // Built on first use and kept until cleanupTestCase. The first call must come after
    // initTestCase has set up the hub.
    RootControls *shared()
    {
        if (!mShared)
            mShared.reset(new RootControls);
        return mShared.data();
    }

private slots:
    // Teardown runs in the reverse order of construction: the shared window's controls can reach
    // the hub, so they go first.
    void cleanupTestCase()
    {
        mShared.reset();
        mHub.reset();
    }

    // Qt Test runs this before the other tests and skips them if a check here fails. The hub
    // therefore exists before the first RootControls is built.
    void initTestCase()
    {
        mHub.reset(new HubFixture);
        QVERIFY(mHub->hub());
        // The window keeps the Connections syntax of the board's Qt 5.12,
        // which this Qt calls deprecated on every load.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
        // The window's font comes from the same resource as the dialogs'.
        QVERIFY(!interfaceFontFamily().isEmpty());
    }

    // Compares the table with the window's declarations in both directions: a signal added to the
    // QML without a row fails just as a row without a signal does.
    void declaresTheInterfaceSignals()
    {
        RootControls c;
        QVERIFY(c.root);
        QStringList declared;
        const QMetaObject *meta = c.root->metaObject();
        // Indices below QQuickWindow's method count belong to the C++ base classes, so the loop
        // starts after them. Names ending in "Changed" are skipped because QML generates such a
        // signal for each declared property; an interface signal with that ending would go
        // unnoticed here.
        for (int i = QQuickWindow::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (m.methodType() == QMetaMethod::Signal && !m.name().endsWith("Changed"))
                declared << QString::fromLatin1(m.methodSignature());
        }
        QStringList expected;
        for (const auto &row : kSignalTable)
            expected << QString::fromLatin1(row.first);
        // Declaration order in the QML is not part of the contract, so both lists are sorted
        // before the comparison.
        declared.sort();
        expected.sort();
        QCOMPARE(declared, expected);
    }

    // One row per table entry, tagged with the signature, so a failure names the signal whose
    // wiring differs.
    void signalsReachTheirReceivers_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QStringList>("receivers");
        for (const auto &row : kSignalTable)
            QTest::newRow(row.first) << QString::fromLatin1(row.first) << row.second;
    }
    void signalsReachTheirReceivers()
    {
        QFETCH(QString, signal);
        QFETCH(QStringList, receivers);
        RootControls *c = shared();
        QVERIFY(c->root);
        // receiverNames returns its list sorted, so the expected side must be sorted too. This
        // matters for "unitcontrol(bool)", which has two receivers.
        receivers.sort();
        // The whole list is compared, so an extra receiver fails as well as a missing one, and a
        // row with an empty list asserts that nothing is connected by signature.
        QCOMPARE(receiverNames(receiversOf(c->root), signal), receivers);
    }

    // The table test shows that connections exist; this one emits and watches the far end. The
    // three chosen signals are connected to signals of the controls, so a spy can observe them
    // without triggering further setup.
    void forwardedSignalsArrive()
    {
        RootControls c;
        QVERIFY(c.waveItem());
        QSignalSpy track(c.waveItem(), &WavePaintedItem::sigTrackClicked);
        QSignalSpy manualTrig(&c.trigger, &TriggerControl::sigManualTrig);
        QSignalSpy execute(&c.wave, &WaveControl::sigManualExecute);
        QVERIFY(QMetaObject::invokeMethod(c.root, "sigTrack"));
        QVERIFY(QMetaObject::invokeMethod(c.root, "sigManualTrig"));
        QVERIFY(QMetaObject::invokeMethod(c.root, "excuteclick"));
        // The counts are read without waiting, so delivery has to be synchronous. Exactly one also
        // rules out a doubled connection.
        QCOMPARE(track.count(), 1);
        QCOMPARE(manualTrig.count(), 1);
        QCOMPARE(execute.count(), 1);
    }

    // Each row names a control that is wired with a peer missing, and the log lines it must write
    // when it gives up.
    void missingPeerConnectsNothing_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("logs");
        QTest::newRow("trigger") << "TriggerControl"
                                 << QStringList { "setRootObject mChannelControl is null" };
        QTest::newRow("alarm") << "AlarmControl"
                               << QStringList { "setRootObject mChannelControl is null" };
        QTest::newRow("operation")
            << "OperationControl" << QStringList { "setRootObject mChannelControl is null" };
        QTest::newRow("channel") << "ChannelControl"
                                 << QStringList { "setRootObject mScreenControl is null" };
        QTest::newRow("file") << "FileControl"
                              << QStringList { "setRootObject mSystemSetupControl is null" };
        // Two peers are missing in this row, and the two lines come from different steps: the
        // first from init, the second from setRootObject.
        QTest::newRow("save") << "SaveControl"
                              << QStringList { "init mChannelControl is null",
                                     "setRootObject mMeasureControl is null" };
        QTest::newRow("screen") << "ScreenControl"
                                << QStringList { "setRootObject mWaveItem is null" };
    }
    void missingPeerConnectsNothing()
    {
        QFETCH(QString, control);
        QFETCH(QStringList, logs);
        // Declared first so that it goes last: the window binds to the
        // context property that the lone control takes over.
        QScopedPointer<QObject> lone;
        RootControls c;
        // Baseline taken after the regular controls are wired and before the lone one is added.
        // The check further down compares against it.
        const int wired = receiversOf(c.root).size();
        // ignoreMessage does more than keep the log quiet: the test also fails if an announced
        // message never arrives. It has to be registered before init, which may already log.
        for (const QString &log : logs)
            QTest::ignoreMessage(QtInfoMsg, log.toUtf8().constData());

        // The branches follow one pattern: create the control, hand it to `lone` at once so that
        // it is deleted however the test ends, then run init and setRootObject against the already
        // wired window. The typed pointer is needed because `lone` knows it just as a QObject.
        if (control == "TriggerControl") {
            auto *t = new TriggerControl;
            lone.reset(t);
            t->init(c.engine, nullptr);
            t->setRootObject(c.root);
        } else if (control == "AlarmControl") {
            auto *a = new AlarmControl;
            lone.reset(a);
            a->init(c.engine, nullptr);
            a->setRootObject(c.root);
        } else if (control == "OperationControl") {
            auto *o = new OperationControl;
            lone.reset(o);
            o->init(c.engine, nullptr);
            o->setRootObject(c.root);
        } else if (control == "ChannelControl") {
            auto *ch = new ChannelControl;
            lone.reset(ch);
            // The channel model is a data member, so the findChildren loop below reaches it only
            // if it is also a child object. It is named by hand to be recognised in the dump
            // either way.
            ch->mChannelModel.setObjectName(QStringLiteral("lone"));
            ch->init(c.engine, nullptr);
            ch->setRootObject(c.root);
        } else if (control == "FileControl") {
            auto *f = new FileControl;
            lone.reset(f);
            f->init(c.engine, nullptr);
            f->setRootObject(c.root);
        } else if (control == "SaveControl") {
            auto *s = new SaveControl;
            lone.reset(s);
            s->init(c.engine, nullptr, &c.file, nullptr);
            s->setRootObject(c.root);
        } else if (control == "ScreenControl") {
            auto *s = new ScreenControl;
            lone.reset(s);
            s->init(c.engine, &c.wave, &c.setup, &c.trigger);
            // This control gets its peers through init, and the missing one is the second argument
            // of setRootObject, hence the wave item in the expected log.
            s->setRootObject(c.root, nullptr);
        }
        // Catches a row whose control name matches none of the branches, before the null pointer
        // is used below.
        QVERIFY(lone);
        lone->setObjectName(QStringLiteral("lone"));
        // The dump prints the object name a receiver has at that moment, so naming after the
        // wiring is enough to mark the control's children.
        for (QObject *child : lone->findChildren<QObject *>())
            child->setObjectName(QStringLiteral("lone"));

        // No root signal reaches the control or anything it holds.
        const QMultiMap<QString, Receiver> receivers = receiversOf(c.root);
        // An unchanged total shows that no named connection was added. The loop after it covers
        // the case the total would miss, where one connection was replaced by another.
        QCOMPARE(receivers.size(), wired);
        for (auto it = receivers.begin(); it != receivers.end(); ++it)
            QVERIFY2(it.value().objectName != QLatin1String("lone"),
                qPrintable(it.key() + " -> " + it.value().name()));
        // Emitting still works and still reaches only the wired controls.
        QSignalSpy manualTrig(&c.trigger, &TriggerControl::sigManualTrig);
        QVERIFY(QMetaObject::invokeMethod(c.root, "sigManualTrig"));
        QCOMPARE(manualTrig.count(), 1);
    }

    void hiddenUntilRootVisible()
    {
        RootControls c;
        QVERIFY(c.root);
        // Loaded and connected, yet not shown.
        QTest::qWait(50);
        // The short wait lets pending events run, so a show request that was merely queued would
        // be noticed here.
        QVERIFY(!c.root->isVisible());
        QVERIFY(!c.root->isExposed());
        c.screen.setRootVisible(true);
        // Visibility changes at once, but exposure depends on the window system answering, so just
        // the latter is waited for.
        QVERIFY(c.root->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(c.root));
    }

    void fullScreenGeometry()
    {
        RootControls c;
        c.screen.setRootVisible(true);
        // The size of this rectangle is used but not its origin: full screen is expected to start
        // at 0,0.
        const QRect avail = c.root->screen()->availableVirtualGeometry();

        // Full screen is the default: the whole available desktop, no frame.
        QVERIFY(c.screen.getKeyFullScreen());
        QCOMPARE(c.root->geometry(), QRect(0, 0, avail.width(), avail.height()));
        QVERIFY(c.root->flags() & Qt::FramelessWindowHint);

        // Windowed: 1280 x 800, centred. The test platform may move a framed
        // window by up to its frame, so the position gets that much slack.
        c.screen.setKeyFullScreen(false);
        // Half the window size is subtracted from the middle of the desktop. With 1920 x 1080
        // available, x is 960 - 640 = 320 and y is 540 - 400 = 140.
        const QRect centred(avail.width() / 2 - 640, avail.height() / 2 - 400, 1280, 800);
        const QMargins frame = c.root->frameMargins();
        QCOMPARE(c.root->size(), centred.size());
        // The tolerance follows the real frame: a left margin of 4 allows 8 pixels either way,
        // while a platform that reports no frame must match exactly.
        QVERIFY2(qAbs(c.root->x() - centred.x()) <= 2 * frame.left()
                && qAbs(c.root->y() - centred.y()) <= 2 * frame.top(),
            qPrintable(QStringLiteral("%1,%2").arg(c.root->x()).arg(c.root->y())));
        QVERIFY(!(c.root->flags() & Qt::FramelessWindowHint));
        QVERIFY(c.root->flags() & Qt::Window);
        QCOMPARE(c.root->minimumSize(), QSize(1280, 800));

        // Going back checks that the windowed position, size and minimum size do not linger once
        // full screen is restored.
        c.screen.setKeyFullScreen(true);
        QCOMPARE(c.root->geometry(), QRect(0, 0, avail.width(), avail.height()));
    }

    void remoteCoverSwallowsTouchesAndClosesKeyboards()
    {
        RootControls c;
        // The windowed size of 1280 x 800 is fixed, so the points touched below lie inside the
        // window and 640,400 is its centre.
        c.screen.setKeyFullScreen(false);
        c.screen.setRootVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(c.root));

        // A page area that counts the touches that reach it.
        QQmlComponent component(&c.engine);
        component.setData("import QtQuick 2.12\n"
                          "MouseArea { anchors.fill: parent; property int taps: 0;"
                          " onClicked: taps++ }\n",
            QUrl());
        // Creation is split in two so that the visual parent can be set before the bindings are
        // evaluated. With a plain create(), `anchors.fill: parent` would first be evaluated
        // without a parent.
        QObject *object = component.beginCreate(c.engine.rootContext());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *page = qobject_cast<QQuickItem *>(object);
        page->setParentItem(c.root->contentItem());
        component.completeCreate();

        QTest::mouseClick(c.root, Qt::LeftButton, {}, QPoint(40, 40));
        // Proves that the touch area works at this point before the cover appears. Otherwise the
        // unchanged count later would mean nothing.
        QCOMPARE(page->property("taps").toInt(), 1);

        // Both keyboard flags are raised first, so that their fall below can be put down to the
        // remote state.
        c.root->setProperty("showkeyboard", true);
        c.root->setProperty("isshowfourkey", true);
        QObject *keyboard = keyboardOf(c.root);
        QVERIFY(keyboard);
        QVERIFY(keyboard->property("visible").toBool());

        c.screen.setRemoteState(true);
        QCOMPARE(c.root->property("showkeyboard").toBool(), false);
        QCOMPARE(c.root->property("isshowfourkey").toBool(), false);
        QVERIFY(!keyboard->property("visible").toBool());
        QTest::mouseClick(c.root, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseClick(c.root, Qt::LeftButton, {}, QPoint(640, 400));
        // Still 1 after touches near the corner and in the centre, so the cover blocks both
        // places.
        QCOMPARE(page->property("taps").toInt(), 1);

        c.screen.setRemoteState(false);
        QTest::mouseClick(c.root, Qt::LeftButton, {}, QPoint(40, 40));
        // One touch raises the count by exactly one, which also shows that the two blocked touches
        // were dropped and not delivered late.
        QCOMPARE(page->property("taps").toInt(), 2);
        // An object from beginCreate belongs to the caller, and setParentItem sets the visual
        // parent without passing on ownership, so the page is deleted here.
        delete page;
    }

    // Checks the window's start values first, then its handlers. The order matters, because the
    // handler part changes flags that the first part expects to be false.
    void propertiesAndHandlers()
    {
        RootControls c;
        QObject *root = c.root;
        QCOMPARE(root->property("font").toString(), interfaceFontFamily());
        QCOMPARE(root->property("title").toString(), QStringLiteral("korvanta"));
        QCOMPARE(root->property("color").value<QColor>(), QColor("#000000"));
        QCOMPARE(plain(root->property("allcolor")).toStringList(), colordef);
        QCOMPARE(root->property("inputText").toString(), QStringLiteral("输入框初始化"));
        QCOMPARE(root->property("saveIndex").toInt(), 0);
        QCOMPARE(root->property("operatorFileObj").toString(), QString());
        QCOMPARE(plain(root->property("fourkeyArray")).toList(), QVariantList());
        // Depending on how the unset property is held, it reads as an invalid or as a null
        // variant; both count as unset.
        QVERIFY(!root->property("inputId").isValid() || root->property("inputId").isNull());
        for (const char *flag :
            { "monitorPopup", "isasync", "istouchcheck", "isbegins", "showWizard", "showkeyboard",
                "showcheckerror", "showpup", "showisempty", "isFullScreen", "isshowfourkey" })
            QVERIFY2(!root->property(flag).toBool(), flag);

        // The touch check's end is reported as selfTest(false).
        QSignalSpy selfTest(root, SIGNAL(selfTest(bool)));
        // Raising the flag must stay silent, and clearing it must emit once. The spies use
        // SIGNAL() text because signals declared in QML have no C++ member pointer.
        root->setProperty("istouchcheck", true);
        QCOMPARE(selfTest.count(), 0);
        root->setProperty("istouchcheck", false);
        QCOMPARE(selfTest.count(), 1);
        QCOMPARE(selfTest.at(0).at(0).toBool(), false);

        // Leaving full-screen display.
        QSignalSpy closeFullScreen(root, SIGNAL(sigCloseFullScreen()));
        root->setProperty("isFullScreen", true);
        root->setProperty("isFullScreen", false);
        QCOMPARE(closeFullScreen.count(), 1);

        // The main screen control's full-screen signal is passed on.
        QSignalSpy fullchange(root, SIGNAL(fullchange(bool)));
        // Emitting from the control tests the path from C++ into the window, the opposite
        // direction to the table tests.
        emit c.screen.sigFullScreen(true);
        QCOMPARE(fullchange.count(), 1);
        QCOMPARE(fullchange.at(0).at(0).toBool(), true);
    }

    // `expected` also selects the comparison: an int is compared as a number, anything else as
    // text. `raised` names the one error flag the call must set, or is empty if neither may be
    // set.
    void scriptFunctions_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("inputText");
        QTest::addColumn<QString>("inputunit");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("raised");
        const QString edited = QStringLiteral("edited");
        // An invalid variant fills parameters a row does not use, since the call must pass the
        // full number of arguments.
        const QVariant none;

        // The mantissa keeps four decimals and is rounded: 123456 is 1.23456e+5, shown as
        // 1.2346e+5.
        QTest::newRow("exponential above 99999")
            << "transExponential" << QVariantList { 123456, none } << edited << ""
            << QVariant("1.2346e+5") << "";
        // Shorter numbers are cut, not rounded: 12.34567 gives 12.345, where rounding to five
        // digits would give 12.346.
        QTest::newRow("five digits") << "transExponential" << QVariantList { 12.34567, none }
                                     << edited << "" << QVariant("12.345") << "";
        // The unit is taken off before the number is judged and put back after the exponent.
        QTest::newRow("exponential with unit")
            << "transExponential" << QVariantList { "123456.7V", "V" } << edited << ""
            << QVariant("1.2346e+5V") << "";
        // The sign does not count as one of the five digits.
        QTest::newRow("negative five digits")
            << "transExponential" << QVariantList { -12.34567, none } << edited << ""
            << QVariant("-12.345") << "";
        // The limit applies to the value before formatting. The rounding then carries 9.99995e+4
        // up to 1.0000e+5.
        QTest::newRow("99999.5 is above 99999")
            << "transExponential" << QVariantList { "99999.5", none } << edited << ""
            << QVariant("1.0000e+5") << "";
        // The integer part uses up all five digits, so the decimal point goes too.
        QTest::newRow("five integer digits")
            << "transExponential" << QVariantList { "12345.6", none } << edited << ""
            << QVariant("12345") << "";
        QTest::newRow("short number with unit")
            << "transExponential" << QVariantList { "12.5V", "V" } << edited << ""
            << QVariant("12.5V") << "";
        QTest::newRow("below -99999") << "transExponential" << QVariantList { -100000, none }
                                      << edited << "" << QVariant("-1.0000e+5") << "";

        // Judging by the rows, the arguments are the text, a whole-number flag, a decimal-number
        // flag, Max, Min, the number of decimals, the unit, and whether empty input is refused.
        // Here inputText still has the window's start value, which counts as nothing entered, so
        // the "5" is ignored.
        QTest::newRow("nothing entered")
            << "verification" << QVariantList { "5", true, false, 100, 0, none, none, false }
            << "输入框初始化"
            << "" << QVariant("") << "";
        // Out-of-range input is clamped without an error: 150V against a Max of 100 becomes 100V,
        // with the unit restored.
        QTest::newRow("above Max")
            << "verification" << QVariantList { "150V", false, true, 100, 0, none, "V", false }
            << edited << "V" << QVariant("100V") << "";
        QTest::newRow("below Min")
            << "verification" << QVariantList { "-3", false, true, 100, 0, none, none, false }
            << edited << "" << QVariant("0") << "";
        QTest::newRow("in range") << "verification"
                                  << QVariantList { "50", true, false, 100, 0, none, none, false }
                                  << edited << "" << QVariant("50") << "";
        // Rejected input raises the flag and returns "before", the text the test stored in
        // inputText2, so the previous value survives.
        QTest::newRow("int with a fraction")
            << "verification" << QVariantList { "2.5", true, false, 100, 0, none, none, false }
            << edited << "" << QVariant("before") << "showcheckerror";
        QTest::newRow("not a number")
            << "verification" << QVariantList { "abc", false, true, none, none, none, none, false }
            << edited << "" << QVariant("before") << "showcheckerror";
        QTest::newRow("decimals cut")
            << "verification" << QVariantList { "3.14159", false, true, none, none, 2, none, false }
            << edited << "" << QVariant("3.14") << "";
        // This row and the next differ in the last argument alone: true refuses empty input with
        // showisempty and keeps the old text, false accepts it and returns "".
        QTest::newRow("empty where none allowed")
            << "verification" << QVariantList { "", false, false, none, none, none, none, true }
            << edited << "" << QVariant("before") << "showisempty";
        QTest::newRow("empty allowed")
            << "verification" << QVariantList { "", false, false, none, none, none, none, false }
            << edited << "" << QVariant("") << "";

        // The number 5 matches the text "5", so the comparison is not strict about type.
        QTest::newRow("index of a number's text")
            << "texttoIndex" << QVariantList { QStringList { "1", "5", "10" }, 5 } << edited << ""
            << QVariant(1) << "";
        // A miss yields 0 rather than -1, so the result alone cannot distinguish it from a match
        // on the first entry.
        QTest::newRow("index not found")
            << "texttoIndex" << QVariantList { QStringList { "a", "b" }, "c" } << edited << ""
            << QVariant(0) << "";
        QTest::newRow("index without array")
            << "texttoIndex" << QVariantList { none, "c" } << edited << "" << QVariant(0) << "";
    }
    void scriptFunctions()
    {
        QFETCH(QString, function);
        QFETCH(QVariantList, args);
        QFETCH(QString, inputText);
        QFETCH(QString, inputunit);
        QFETCH(QVariant, expected);
        QFETCH(QString, raised);
        QObject *root = shared()->root;
        root->setProperty("inputText", inputText);
        // The value that the rows with rejected input expect back. It must differ from their
        // arguments for the fallback to be recognisable.
        root->setProperty("inputText2", QStringLiteral("before"));
        root->setProperty("inputunit", inputunit);
        // The window is shared between rows, so a flag raised by an earlier row has to be cleared
        // before the call.
        root->setProperty("showcheckerror", false);
        root->setProperty("showisempty", false);

        const QVariant result = call(root, function.toLatin1().constData(), args);
        if (expected.type() == QVariant::Int)
            QCOMPARE(result.toInt(), expected.toInt());
        else
            QCOMPARE(result.toString(), expected.toString());
        // Both flags are checked for each row, so raising the wrong one, or raising one on valid
        // input, fails too.
        QCOMPARE(root->property("showcheckerror").toBool(), raised == "showcheckerror");
        QCOMPARE(root->property("showisempty").toBool(), raised == "showisempty");
    }

    void screenshotWithKeyboard()
    {
        RootControls c;
        // Windowed mode gives the picture a known size, on which the pixel positions below depend.
        c.screen.setKeyFullScreen(false);
        c.screen.setRootVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(c.root));
        c.root->setProperty("inputText", QStringLiteral("korvanta 10"));
        c.root->setProperty("showkeyboard", true);
        // The spy is in place before the update is requested, so the resulting frame cannot slip
        // by unnoticed.
        QSignalSpy frames(c.root, &QQuickWindow::frameSwapped);
        c.root->contentItem()->update();
        QVERIFY(frames.wait(5000));
        QTest::qWait(100);

        // The picture is taken through the screen by window id, so it shows what the platform
        // displays. The size check below assumes one image pixel per logical pixel.
        const QImage image = c.root->screen()->grabWindow(c.root->winId()).toImage();
        QCOMPARE(image.size(), QSize(1280, 800));
        // The keyboard is drawn in the middle of the black window.
        QVERIFY(image.pixelColor(640, 400) != QColor(Qt::black));
        // Around it the window stays black (dimmed under the modal keyboard).
        QVERIFY(image.pixelColor(10, 10).lightness() < 40);
        // KORVANTA_BUILD_DIR must expand to a string literal, because it is joined to the file
        // name at compile time.
        const QString file = QStringLiteral(KORVANTA_BUILD_DIR "/ui-root-keyboard.png");
        QVERIFY(image.save(file));
        qInfo("screenshot: %s", qPrintable(file));
    }
};

// Supplies main() and the application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRootWindow)
#include "tst_root.moc"
