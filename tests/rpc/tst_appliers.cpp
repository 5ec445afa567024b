// The PC and the server settings appliers against the real controls, units
// and settings files: a document goes in as the links hand it over, and the
// settings and files afterwards are what a person would find.
#include "CodecRig.h"
#include "ModelBase.h"
#include "base/ChannelJson.h"

#include "LogCapture.h"
#include "ModalAnswerer.h"

#include "model/TriggerModel.h"
#include "view/MessageWin.h"
#include "view/PromptWin.h"

#if defined(__SANITIZE_ADDRESS__)
// The two spellings cover the two ways a compiler announces AddressSanitizer: GCC predefines a
// macro, Clang answers through __has_feature. The Clang test sits in an #if of its own because a
// preprocessor without __has_feature could not parse the call inside the #elif condition.
#define KORVANTA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANTA_ASAN 1
#endif
#endif
#ifdef KORVANTA_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

namespace {

// Bytes the program holds on the heap now.
qint64 heapInUse()
{
#ifdef KORVANTA_ASAN
    // AddressSanitizer replaces the malloc of the C library, so mallinfo2 would not count what the
    // program allocates in this build; the sanitizer's own allocator has to be asked.
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // glibc gives large blocks a mapping of their own and counts them in hblkhd, not in uordblks,
    // so the two are added; without the second, a leaked document of some hundred kilobytes could
    // go unseen. mallinfo2 has size_t fields, where the older mallinfo has int fields that wrap on
    // a big heap.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// [[…[1]…]] nested `depth` deep. Built by appending: a braced list of one
// array may be taken for a copy of it, and compilers differ there.
QJsonArray nested(int depth)
{
    // A depth of 1 gives [1]. For nested(4) the loop runs three times, with depth 3, 2 and 1, and
    // gives [[[[1]]]], the text that the row on refused numbers expects in the log. A depth of 0
    // or less gives [1] too.
    QJsonArray array;
    array.append(1);
    while (--depth > 0) {
        QJsonArray outer;
        outer.append(array);
        array = outer;
    }
    return array;
}

// The compact form has no blanks and QJsonObject keeps its keys sorted, so equal objects give
// equal bytes. linkRefusalRows relies on this when it cuts a single value out of the text by
// position.
QByteArray text(const QJsonObject &doc)
{
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

// A prompt's text as the dialog shows it (in the interface's language).
QString promptText(const QString &source)
{
    // The lookup needs the source text unchanged, including the blank that the prompt texts end
    // in; only the result is trimmed. Where no translation is loaded, translate() returns the
    // source itself, so the comparison works in either language.
    return QCoreApplication::translate("PromptWin", source.toUtf8().constData()).trimmed();
}

// Brings a property's value into the form in which the checks are written, so that observe() can
// hand back one type for everything. A list of integers is converted by hand because
// QJsonValue::fromVariant does not turn a QList<int> into an array.
QJsonValue jsonOf(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<QList<int>>()) {
        QJsonArray array;
        for (int i : v.value<QList<int>>())
            array.append(i);
        return array;
    }
    return QJsonValue::fromVariant(v);
}

} // namespace

// Most tests are tables of JSON texts: a document that sets the starting values, the document
// under test, and a map from observe() names to expected values. One rig serves the whole run, so
// settings, files and registered units carry over from row to row and from test to test. Qt runs
// the slots in the order of declaration, and some rows build on what an earlier row left;
// reordering them or adding units earlier can change results.
class TestAppliers : public QObject
{
    Q_OBJECT
    std::unique_ptr<CodecRig> mRig;

    // Dereferences the rig and its controls unchecked, so it may be called only between
    // initTestCase and cleanupTestCase.
    RootControls &c() { return *mRig->controls; }

    // "pc" gives the PC's applier, and anything else the server's. The cast gives both branches of
    // the conditional the common base type, which the compiler would not find from two different
    // pointer types.
    SettingsApply *applier(const QString &which)
    {
        return which == QLatin1String("pc") ? static_cast<SettingsApply *>(mRig->pcUnpack())
                                            : mRig->serverUnpack();
    }

    // Hands the text over as the link does (the PC's from a pool thread,
    // the server's on the GUI thread) and waits for the end of its apply.
    bool apply(const QString &which, const QByteArray &json)
    {
        SettingsApply *u = applier(which);
        // The spy must exist before the text is handed over, or an early end would be missed.
        // QSignalSpy::wait counts only signals that arrive while it waits, so apply() also demands
        // that the end comes later, from the event loop, and not from inside unpackData.
        QSignalSpy end(u, &SettingsApply::sigArgsSetEnd);
        // The size is passed on so that a zero byte inside the text survives the conversion;
        // without it the text would stop there and the rows with a NUL would test something else.
        const QString input = QString::fromUtf8(json.constData(), json.size());
        // The GUI thread blocks here until unpackData has returned, so work that is queued to the
        // GUI thread starts only in the wait below.
        if (which == QLatin1String("pc"))
            QtConcurrent::run([u, input] { u->unpackData(input); }).waitForFinished();
        else
            u->unpackData(input);
        // A refused document must end as well, so true says only that the apply is over, not that
        // anything was changed; the callers look at settings and log for that. Two ends delivered
        // together make it false.
        return end.wait(30000) && end.count() == 1;
    }

    // What a check names: "<control>.<property>", "file:<file>:<key>[/<key>]",
    // "ch:<channel>:<key>" (the live channel's settings), "trig:<channel>:<key>"
    // (its trigger settings), "alarm:<channel>:<key>" (its alarm settings), "label:<unit id>", "general:<unit id>:<key>" (the
    // unit's general settings), "index:<unit id>" (the sample-interval index
    // the card is sent at a start), "attr:<driver attribute>",
    // "numArgs:<row>:<key>", "gChOpens", "exists:<file>".
    QJsonValue observe(const QString &what)
    {
        // The kind of check is the part before the first colon. A name without a colon, such as
        // "measure.recordTimeDay", comes through the split as one piece, matches none of the
        // prefixes and reaches the property lookup at the end. Keys inside a file are parted by
        // "/", so that the colon stays free for the outer split.
        const QStringList p = what.split(QLatin1Char(':'));
        if (what == QLatin1String("gChOpens"))
            return QJsonArray::fromStringList(gChOpens);
        // A unit that is not registered reads as null here, as in the other unit branches, so a
        // check on it fails with a readable message where a direct call would go through a null
        // pointer.
        if (p.at(0) == QLatin1String("general") || p.at(0) == QLatin1String("index")) {
            const QSharedPointer<UnitBase> unit = mRig->unit(quint16(p.at(1).toInt()));
            if (!unit)
                return QJsonValue();
            // The index is worked out from the live unit by the function the protocol itself
            // offers, so a check on it covers what the card would get and not only the label that
            // is stored.
            return p.at(0) == QLatin1String("index")
                ? QJsonValue(ControlProtocol::sampleIntervalIndex(unit.data()))
                : unit->saveGeneralArgs().value(p.at(2));
        }
        // The content comes back as the driver's file holds it, with the line feed at its end;
        // that is why a row expects "1\n" and not 1.
        if (p.at(0) == QLatin1String("attr"))
            return QString::fromLatin1(mRig->hub.root().readFile(p.at(1)));
        // The unit is found from the channel's name, so a check names the channel alone. The same
        // route serves "P1" and "W1", whose units have no number in the channel's name.
        if (p.at(0) == QLatin1String("alarm") || p.at(0) == QLatin1String("trig")) {
            const QSharedPointer<UnitBase> unit =
                mRig->unit(quint16(ModelBase::chNameToUnitId(p.at(1))));
            if (!unit)
                return QJsonValue();
            return (p.at(0) == QLatin1String("alarm") ? unit->alarmSetupData(p.at(1))
                                                      : unit->setupData(p.at(1)))
                .value(p.at(2));
        }
        // The file is read from disk at each check, so the result is what was stored and not what
        // is in memory. "file:Unit1.conf:GENERAL_ARGS/mSampleInterval" steps into the object
        // GENERAL_ARGS and then to its member. A file that cannot be opened gives an empty object,
        // and a step into something that is no object gives no value, so both end as null.
        if (p.at(0) == QLatin1String("file")) {
            QJsonValue v = mRig->config(p.at(1));
            for (const QString &key : p.at(2).split(QLatin1Char('/')))
                v = v.toObject().value(key);
            return v.isUndefined() ? QJsonValue() : v; // absent reads as null

        }
        // Looks only at whether the file is there. It serves the row that sends settings for a
        // unit that is not connected, where the mere creation of a file would be the error.
        if (p.at(0) == QLatin1String("exists"))
            return QFile::exists(mRig->hub.root().appDir() + QStringLiteral("/config/") + p.at(1));
        if (p.at(0) == QLatin1String("ch")) {
            const QSharedPointer<UnitBase> unit =
                mRig->unit(quint16(ModelBase::chNameToUnitId(p.at(1))));
            return unit ? unit->saveArgs(p.at(1)).value(p.at(2)) : QJsonValue();
        }
        if (p.at(0) == QLatin1String("label")) {
            const QSharedPointer<UnitBase> unit = mRig->unit(quint16(p.at(1).toInt()));
            return unit ? unit->sampleIntervalLabel() : QString();
        }
        // The row number must lie within the table, since at() does not check it for the caller.
        if (p.at(0) == QLatin1String("numArgs"))
            return c().operation.mOperationModel.getAllNumArgs().at(p.at(1).toInt()).toObject().value(
                p.at(2));
        // What is left has the form "<control>.<property>". The value is read through Qt's
        // property system, so the name must be that of a declared property. An unknown control or
        // property gives null, which shows a misspelt check as a failure as soon as something
        // other than null is expected.
        const QStringList dotted = what.split(QLatin1Char('.'));
        const QMap<QString, QObject *> controls = {{"measure", &c().measure},
            {"trigger", &c().trigger}, {"alarm", &c().alarm}, {"operation", &c().operation},
            {"wave", &c().wave}};
        QObject *control = controls.value(dotted.at(0));
        return control ? jsonOf(control->property(qPrintable(dotted.value(1)))) : QJsonValue();
    }

    void checkAll(const QByteArray &checks)
    {
        // A list of checks with a JSON error parses to an empty object, and the loop would then
        // pass without looking at anything; the test for emptiness turns that into a failure that
        // shows the text.
        const QJsonObject expected = QJsonDocument::fromJson(checks).object();
        QVERIFY2(!expected.isEmpty(), checks.constData());
        // A failed QVERIFY2 leaves only this function. The test is marked as failed, but the
        // caller goes on with its next statement, so nothing after a call of checkAll may depend
        // on the checks having held.
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            const QJsonValue actual = observe(it.key());
            // Values of QJsonValue are equal only if their types are, so an expected false is not
            // met by 0, nor 1 by true. Each check therefore covers the type of a setting along
            // with its value.
            QVERIFY2(actual == it.value(),
                qPrintable(QStringLiteral("%1: %2, expected %3")
                               .arg(it.key(), QString::fromUtf8(text({{"v", actual}})),
                                   QString::fromUtf8(text({{"v", it.value()}})))));
        }
    }

    // The live channel's whole settings element, as the snapshot gives it,
    // with `changes` merged in.
    QJsonObject element(const QString &unit, const QString &ch, const QJsonObject &changes = {})
    {
        // The element carries each key the PC's snapshot has for the channel, so a document built
        // from it is complete, unlike the short elements written by hand. It is a copy of the
        // moment of the call: in a data function that is before the first row runs. An unknown
        // unit or channel gives an empty object, which some callers test for.
        const QJsonArray all =
            mRig->pcPack()->getAllArgs().value("unitChData").toObject().value(unit).toArray();
        for (const QJsonValue &v : all) {
            QJsonObject e = v.toObject();
            if (e.value("chName") != ch)
                continue;
            // insert() replaces a key that is there, so the changes win over the snapshot. Even
            // "chName" can be replaced, which one row uses to pass off a channel of "Unit1" as one
            // of "Unit2".
            for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
                e.insert(it.key(), it.value());
            return e;
        }
        return {};
    }
    // The snapshot keeps a unit's general settings beside its channel list, under the unit's name
    // with "-general" added. A unit without them gives an empty object.
    QJsonObject general(const QString &unit)
    {
        return mRig->pcPack()->getAllArgs().value("unitChData").toObject().value(unit + "-general").toObject();
    }

    // The column names must match those that runRow fetches. A data function that needs a further
    // column adds it after this call, as prompts_data does.
    void tableColumns()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QByteArray>("checks");
    }
    void runRow(const QString &which)
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, doc);
        QFETCH(QByteArray, checks);
        // An empty "before" means that the row starts from whatever the rows ahead of it have
        // left. A row whose expected value could already be in place has to set a different one
        // here, or it would prove nothing.
        if (!before.isEmpty())
            QVERIFY(apply(which, before));
        QVERIFY(apply(which, doc));
        checkAll(checks);
    }

    // Days, hours, minutes and seconds, the order that setPreTrigMaxTime and getPreTrigMaxTime use
    // as well.
    QList<int> preTrig()
    {
        const TriggerControl &t = c().trigger;
        return {t.getPreTrigDay(), t.getPreTrigHour(), t.getPreTrigMin(), t.getPreTrigSec()};
    }

    // A refusal row: the values before, the document, what stays, and the
    // log lines (key and value) of the refusals.
    void refusals(const QString &which)
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, doc);
        QFETCH(QByteArray, checks);
        QFETCH(QStringList, logged);
        // A longest pre-trigger time of one day leaves room for the starting times in the rows,
        // such as 2 h 30 min, so that a changed value there comes from the document and not from
        // the limit.
        c().trigger.setPreTrigMaxTime({1, 0, 0, 0});
        if (!before.isEmpty())
            QVERIFY(apply(which, before));
        // The capture starts after the starting values have been applied, so only messages of the
        // tested document are counted.
        LogCapture log;
        QVERIFY(apply(which, doc));
        checkAll(checks);
        // A row gives a piece of the message, with or without the reason in brackets, and that
        // piece must occur exactly once: a value must be neither dropped in silence nor reported
        // twice. Refusals that a row does not list do not fail it, so an empty list leaves only
        // the settings to be checked.
        for (const QString &line : logged)
            QVERIFY2(log.count(line) == 1, qPrintable(line + " | " + log.warnings().join(" | ")));
    }
    // The rows both links share: the unit section is the same in both.
    void unitRefusalRows()
    {
        // This function adds the columns, so it has to run before linkRefusalRows or any further
        // row is added. Data functions run once, ahead of all their rows; what is read from the
        // controls here is the state before the first row.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QByteArray>("checks");
        QTest::addColumn<QStringList>("logged");
        const QByteArray interval100ms =
            R"({"unitChData":{"Unit1-general":{"mSampleInterval":0.1,"mSampleIntervalLabel":"100ms",
                                                "mFilterFrequency":60}}})";
        // The old value is checked in memory and in the unit's file, because a refusal that kept
        // only one of them would show after the next start. The same pair of checks appears in the
        // two rows after this.
        QTest::newRow("sample interval -1") << interval100ms
            << QByteArray(R"({"unitChData":{"Unit1-general":{"mSampleInterval":-1}}})")
            << QByteArray(R"({"general:1:mSampleInterval":0.1,
                              "file:Unit1.conf:GENERAL_ARGS/mSampleInterval":0.1})")
            << QStringList{"mSampleInterval = -1"};
        // The label is what the interval for the card is derived from, so this row also looks at
        // the index: 4 goes with "100ms" and must not move when the label is refused.
        QTest::newRow("sample interval \"zzz\"") << interval100ms
            << QByteArray(R"({"unitChData":{"Unit1-general":{"mSampleIntervalLabel":"zzz"}}})")
            << QByteArray(R"({"general:1:mSampleIntervalLabel":"100ms","index:1":4,
                              "file:Unit1.conf:GENERAL_ARGS/mSampleIntervalLabel":"100ms"})")
            << QStringList{R"(mSampleIntervalLabel = "zzz")"};
        // Zero is a proper number, so it passes a test of type; the row shows that the value
        // itself is checked as well.
        QTest::newRow("filter frequency 0") << interval100ms
            << QByteArray(R"({"unitChData":{"Unit1-general":{"mFilterFrequency":0}}})")
            << QByteArray(R"({"general:1:mFilterFrequency":60,
                              "file:Unit1.conf:GENERAL_ARGS/mFilterFrequency":60})")
            << QStringList{"mFilterFrequency = 0"};
        // A complete element with an alarm time of 0 h 2 min 0 s. The other values stay those of
        // the snapshot, which lets the row below compare them by name without writing them down.
        const QJsonObject u12 = element("Unit1", "U1-2",
            {{"alarm1TimeHour", 0}, {"alarm1TimeMin", 2}, {"alarm1TimeSec", 0}, {"alarm1Logic", 0}});
        QVERIFY(!u12.isEmpty());
        // The second document carries just the name and a colour. If missing keys were read as
        // zero or empty texts, the input type, the range, the units and the alarm's 2 minutes
        // would all be lost; each is compared with its value before.
        QTest::newRow("a channel element's missing keys keep their values")
            << text({{"unitChData", QJsonObject{{"Unit1", QJsonArray{u12}}}}})
            << text({{"unitChData",
                   QJsonObject{{"Unit1", QJsonArray{QJsonObject{{"chName", "U1-2"}, {"color", "#abcdef"}}}}}}})
            << text({{"ch:U1-2:color", "#abcdef"}, {"ch:U1-2:inputType", u12.value("inputType")},
                {"ch:U1-2:inputVoltage_range", u12.value("inputVoltage_range")},
                {"ch:U1-2:inputVoltage_units", u12.value("inputVoltage_units")},
                {"ch:U1-2:inputTc_type", u12.value("inputTc_type")},
                {"alarm:U1-2:alarm1TimeMin", 2}})
            << QStringList();

        // Values whose JSON type is not the field's: refused with key and
        // value, the old value kept; a number for a switch is taken.
        QTest::newRow("a colour as a number, a switch as a text")
            << text({{"unitChData", QJsonObject{{"Pulse", QJsonArray{element("Pulse", "P1",
                   {{"color", "#abcdef"}, {"inputCount_filter", false}, {"inputCount_reset", false},
                       {"inputCount_units", "Hz"}})}}}}})
            << QByteArray(R"({"unitChData":{"Pulse":[{"chName":"P1","color":123,
                              "inputCount_filter":"yes","inputCount_reset":1,"inputCount_units":[1]}]}})")
            << text({{"ch:P1:color", "#abcdef"}, {"ch:P1:inputCount_filter", false},
                   {"ch:P1:inputCount_reset", true}, {"ch:P1:inputCount_units", "Hz"}})
            << QStringList{"unitChData/Pulse/P1/color = 123", R"(unitChData/Pulse/P1/inputCount_filter = "yes")",
                   "unitChData/Pulse/P1/inputCount_units = [1]"};
        // Only the first refused element of a list is logged with its place and value, and the
        // further ones as a number. In [5, P1's object, true] the 5 is reported as element 0 and
        // the last one is counted, while the object between them is still applied and gives P1 its
        // new colour.
        QTest::newRow("a unit, its general settings and gChOpens of the wrong type")
            << QByteArray(R"({"unitChData":{"gChOpens":["U1-1","P1"]}})")
            << text({{"unitChData", QJsonObject{{"Unit1", "U1-1"}, {"Unit1-general", QJsonArray{1}},
                   {"gChOpens", "U1-1"},
                   {"Pulse", QJsonArray{5, QJsonObject{{"chName", "P1"}, {"color", "#010203"}}, true}}}}})
            << text({{"gChOpens", QJsonArray{"U1-1", "P1"}}, {"ch:P1:color", "#010203"}})
            << QStringList{R"(unitChData/Unit1 = "U1-1")", "unitChData/Unit1-general = [1]",
                   R"(unitChData/gChOpens = "U1-1")", "unitChData/Pulse[0] = 5",
                   "unitChData/Pulse more elements refused: 1"};
        // The texts "50" and "true" look like the values wanted, but are not converted. A null is
        // refused like any other wrong type; it does not count as a missing key, which would pass
        // without a message.
        QTest::newRow("general settings of the wrong type")
            << QByteArray(R"({"unitChData":{"Unit1-general":{"mSampleInterval":0.1,"mSampleIntervalLabel":"100ms",
                                                "mFilterFrequency":60,"mBurnOut":false}}})")
            << QByteArray(R"({"unitChData":{"Unit1-general":{"mFilterFrequency":"50","mBurnOut":"true",
                              "mSampleIntervalLabel":7,"mSampleInterval":null}}})")
            << QByteArray(R"({"general:1:mFilterFrequency":60,"general:1:mBurnOut":false,
                              "general:1:mSampleIntervalLabel":"100ms","general:1:mSampleInterval":0.1,
                              "file:Unit1.conf:GENERAL_ARGS/mFilterFrequency":60})")
            << QStringList{R"(unitChData/Unit1-general/mFilterFrequency = "50")",
                   R"(unitChData/Unit1-general/mBurnOut = "true")",
                   "unitChData/Unit1-general/mSampleIntervalLabel = 7",
                   "unitChData/Unit1-general/mSampleInterval = null"};
        // Which channels are on is one setting: a list with an element of
        // the wrong type switches nothing.
        const QByteArray open = R"({"unitChData":{"gChOpens":["U1-1","P1"]}})";
        // Of the two wrong elements, 7 is reported with its place and the inner list is counted.
        // "P1" and "U1-2" were well formed, yet "U1-2" must not come on and "U1-1" must not go
        // off.
        QTest::newRow("a channel name that is no text: the list refused whole") << open
            << QByteArray(R"({"unitChData":{"gChOpens":["P1",7,"U1-2",["U1-3"]]}})")
            << QByteArray(R"({"gChOpens":["U1-1","P1"]})")
            << QStringList{"unitChData/gChOpens[1] = 7", "unitChData/gChOpens more elements refused: 1",
                   R"(unitChData/gChOpens = ["P1",7,"U1-2",["U1-3"]] (an element is not a text))"};
        QTest::newRow("channel names all of the wrong type: the list refused whole") << open
            << QByteArray(R"({"unitChData":{"gChOpens":[7,true]}})")
            << QByteArray(R"({"gChOpens":["U1-1","P1"]})")
            << QStringList{"unitChData/gChOpens[0] = 7", "unitChData/gChOpens = [7,true]"};

        // A colour is "#rgb" or "#rrggbb"; anything else would draw the
        // trace black.
        const auto colours = [this](const char *c2, const char *c3, const char *c4) {
            // One channel for each colour, so that one document tries three values and a wrong one
            // cannot be hidden by the next. The elements are complete, which makes the starting
            // state the same however often the row is run.
            return text({{"unitChData", QJsonObject{{"Unit1",
                QJsonArray{element("Unit1", "U1-2", {{"color", c2}}),
                    element("Unit1", "U1-3", {{"color", c3}}),
                    element("Unit1", "U1-4", {{"color", c4}})}}}}});
        };
        // "#ABC" is a colour with one digit for each part; it is stored with each digit doubled
        // and in small letters, as "#aabbcc". Seven digits fit neither form, so U1-4 keeps
        // "#708090", as U1-2 does with a word.
        QTest::newRow("a colour that is no colour")
            << colours("#102030", "#405060", "#708090")
            << text({{"unitChData", QJsonObject{{"Unit1",
                   QJsonArray{QJsonObject{{"chName", "U1-2"}, {"color", "notacolor"}},
                       QJsonObject{{"chName", "U1-3"}, {"color", "#ABC"}},
                       QJsonObject{{"chName", "U1-4"}, {"color", "#1234567"}}}}}}})
            << text({{"ch:U1-2:color", "#102030"}, {"ch:U1-3:color", "#aabbcc"},
                   {"ch:U1-4:color", "#708090"}})
            << QStringList{R"(unitChData/Unit1/U1-2/color = "notacolor" (not a colour))",
                   "unitChData/Unit1/U1-4/color = \"#1234567\""};
        // The trigger and alarm keys of a channel element are checked as
        // its other keys: a switch takes true, false or a number, a level
        // a number.
        const auto levels = [this](const QJsonObject &changes) {
            // Gives the same starting values to four channels, so that four wrong values can be
            // sent in one document, each to a channel of its own.
            QJsonArray elements;
            for (const char *ch : {"U1-2", "U1-3", "U1-4", "U1-5"})
                elements.append(element("Unit1", ch, changes));
            return text({{"unitChData", QJsonObject{{"Unit1", elements}}}});
        };
        // The starting values are a level of 2 and the switch on. Of the eight members sent, one
        // is valid: the 0 for the switch of U1-5, which turns it off. The other seven are refused,
        // each with a message of its own.
        QTest::newRow("trigger and alarm keys of the wrong type")
            << levels({{"alarm1Level", 2}, {"startSwitch", true}})
            << QByteArray(R"({"unitChData":{"Unit1":[
                   {"chName":"U1-2","alarm1Level":"5","startSwitch":"true"},
                   {"chName":"U1-3","alarm1Level":true,"startSwitch":"yes"},
                   {"chName":"U1-4","alarm1Level":null,"startSwitch":null},
                   {"chName":"U1-5","alarm1Level":[5],"startSwitch":0}]}})")
            << QByteArray(R"({"alarm:U1-2:alarm1Level":2,"alarm:U1-3:alarm1Level":2,
                              "alarm:U1-4:alarm1Level":2,"alarm:U1-5:alarm1Level":2,
                              "trig:U1-2:startSwitch":true,"trig:U1-3:startSwitch":true,
                              "trig:U1-4:startSwitch":true,"trig:U1-5:startSwitch":false})")
            << QStringList{R"(unitChData/Unit1/U1-2/alarm1Level = "5" (not a number))",
                   "unitChData/Unit1/U1-3/alarm1Level = true", "unitChData/Unit1/U1-4/alarm1Level = null",
                   "unitChData/Unit1/U1-5/alarm1Level = [5]",
                   R"(unitChData/Unit1/U1-2/startSwitch = "true" (neither true, false nor a number))",
                   R"(unitChData/Unit1/U1-3/startSwitch = "yes")", "unitChData/Unit1/U1-4/startSwitch = null"};
        // A slope alarm's time is one value: a part refused keeps all three,
        // not 0 h -59 min -59 s nor 2 h with the old minutes.
        QTest::newRow("an alarm time with a part refused is kept whole")
            << levels({{"alarm3TimeHour", 1}, {"alarm3TimeMin", 2}, {"alarm3TimeSec", 3}})
            << QByteArray(R"({"unitChData":{"Unit1":[
                   {"chName":"U1-2","alarm3TimeHour":-1,"alarm3TimeMin":-59,"alarm3TimeSec":-59},
                   {"chName":"U1-3","alarm3TimeHour":2,"alarm3TimeMin":60}]}})")
            << QByteArray(R"({"alarm:U1-2:alarm3TimeHour":1,"alarm:U1-2:alarm3TimeMin":2,
                              "alarm:U1-2:alarm3TimeSec":3,"alarm:U1-3:alarm3TimeHour":1,
                              "alarm:U1-3:alarm3TimeMin":2,"alarm:U1-3:alarm3TimeSec":3})")
            << QStringList{"unitChData/Unit1/U1-2/alarm3TimeHour = -1 (not within 0 to 99)",
                   "unitChData/Unit1/U1-2/alarm3TimeMin = -59 (not within 0 to 59)",
                   "unitChData/Unit1/U1-2/alarm3TimeSec = -59 (not within 0 to 59)",
                   "unitChData/Unit1/U1-3/alarm3TimeMin = 60 (not within 0 to 59)",
                   "unitChData/Unit1/U1-3/alarm3TimeHour = 2 (another part of the alarm's time is refused)"};
        // The limits follow the range; a wave-math result has no range, and
        // takes any level within its own limits.
        const QJsonObject u12Trig = mRig->unit(1)->setupData("U1-2");
        // The limits to expect are read from the unit before any row runs, since a document cannot
        // set them. For W1 the levels 1e9 and -2.5e12 start from 0, so storing them is a visible
        // change.
        QTest::newRow("limits are the range's; a wave-math level of 1e9 is taken")
            << QByteArray(R"({"unitChData":{"WaveMath":[{"chName":"W1","startLevel":0,"alarm2Lower":0}]}})")
            << QByteArray(R"({"unitChData":{"Unit1":[{"chName":"U1-2","upperLimit":1e9,"lowerLimit":-1}],
                              "WaveMath":[{"chName":"W1","startLevel":1e9,"alarm2Lower":-2.5e12}]}})")
            << text({{"trig:U1-2:upperLimit", u12Trig.value("upperLimit")},
                   {"trig:U1-2:lowerLimit", u12Trig.value("lowerLimit")}, {"trig:W1:startLevel", 1e9},
                   {"alarm:W1:alarm2Lower", -2.5e12}})
            << QStringList{"unitChData/Unit1/U1-2/upperLimit = 1000000000 (the channel's range sets its limits)",
                   "unitChData/Unit1/U1-2/lowerLimit = -1 (the channel's range sets its limits)"};
    }

    // The rows both links have, with their section and key names.
    void linkRefusalRows(const QString &unit, const QString &record, const QString &intervalKey,
        const QString &trigger)
    {
        // The prefixes of the logged lines follow from the section names, which differ between the
        // links: "record" and "trigger" for the PC, "measure" and "triggerControl" for the server.
        // The columns must exist already, so unitRefusalRows is called first.
        const QString r = record + '/';
        const QString t = trigger + '/';
        // A number is not read out of anything else: [1] is not 1, "7" is not 7, and true is not
        // 1, although a switch does take a number. All seven members start from a value other than
        // 0, so that one wrongly read as 0 would show, apart from those that were never sent.
        QTest::newRow("numbers: a list, an object, a text, null, true")
            << text({{record, QJsonObject{{"recordTimeDay", 3}, {"recordTimeHour", 2},
                          {"recordTimeMin", 4}, {"recordTimeSec", 5}, {"recordType", 1}}},
                   {trigger, QJsonObject{{"trigTiming", 1}, {"startConditon", 1}}}})
            << text({{record, QJsonObject{{"recordTimeDay", QJsonArray{1}},
                          {"recordTimeHour", QJsonObject{{"a", 1}}},
                          {"recordTimeMin", nested(4)},
                          {"recordTimeSec", "7"}, {"recordType", QJsonValue()}}},
                   {trigger, QJsonObject{{"trigTiming", true}, {"startConditon", "0"}}}})
            << QByteArray(R"({"measure.recordTimeDay":3,"measure.recordTimeHour":2,
                              "measure.recordTimeMin":4,"measure.recordTimeSec":5,"measure.recordType":1,
                              "trigger.trigTiming":1,"trigger.startConditon":1,
                              "file:measure.conf:recordTimeDay":3,"file:measure.conf:recordTimeMin":4})")
            << QStringList{r + "recordTimeDay = [1] (not a number)", r + R"(recordTimeHour = {"a":1})",
                   r + "recordTimeMin = [[[[1]]]]", r + R"(recordTimeSec = "7")",
                   r + "recordType = null", t + "trigTiming = true", t + R"(startConditon = "0")"};
        // The external trigger switch starts on and the other two start off, so an object or a
        // list that was read as either state would change at least one of them.
        QTest::newRow("switches: texts, a list, an object")
            << text({{record, QJsonObject{{"repetitiveRecord", false}}},
                   {trigger, QJsonObject{{"trigSwitch", false}, {"extTrigSwitch", true}}}})
            << text({{record, QJsonObject{{"repetitiveRecord", "yes"}}},
                   {trigger, QJsonObject{{"trigSwitch", QJsonArray{true}},
                                 {"extTrigSwitch", QJsonObject{{"a", 1}}}}}})
            << QByteArray(R"({"measure.repetitiveRecord":false,"trigger.trigSwitch":false,
                              "trigger.extTrigSwitch":true,"file:trigger.conf:extTrigSwitch":true})")
            << QStringList{r + R"(repetitiveRecord = "yes" (neither true, false nor a number))",
                   t + "trigSwitch = [true]", t + R"(extTrigSwitch = {"a":1})"};
        // A text is refused even if it spells a valid value. All three switches of this kind start
        // off, and "true" must not turn one on.
        QTest::newRow("switches: the texts \"true\" and \"x\"")
            << text({{record, QJsonObject{{"repetitiveRecord", false}}},
                   {trigger, QJsonObject{{"trigSwitch", false}}}})
            << text({{record, QJsonObject{{"repetitiveRecord", "true"}}},
                   {trigger, QJsonObject{{"trigSwitch", "x"}}}})
            << QByteArray(R"({"measure.repetitiveRecord":false,"trigger.trigSwitch":false})")
            << QStringList{r + R"(repetitiveRecord = "true")", t + R"(trigSwitch = "x")"};
        // The interval is a text, and a list that holds one valid text is still a list; "2s" must
        // not be taken out of it.
        QTest::newRow("a text as a list") << text({{record, QJsonObject{{intervalKey, "1s"}}}})
            << text({{record, QJsonObject{{intervalKey, QJsonArray{"2s"}}}}})
            << QByteArray(R"({"measure.recordInterval":"1s","file:measure.conf:recordInterval":"1s"})")
            << QStringList{r + intervalKey + R"( = ["2s"] (not a text))"};
        // Sets "Unit1" to "1s" through the unit table, as the starting point of the two rows on
        // that table.
        const QByteArray row1s = text({{unit, QJsonObject{{"allUnitData",
            QJsonArray{QJsonObject{{"no", "Unit1"}, {"model", "M4180"}, {"updateVal", "1s"}}}}}}});
        QTest::newRow("unit rows not a list") << row1s
            << text({{unit, QJsonObject{{"allUnitData", QJsonObject{{"no", "Unit1"}}}}}})
            << QByteArray(R"({"label:1":"1s"})") << QStringList{unit + R"(/allUnitData = {"no":"Unit1"})"};
        // Each row of the table is judged alone: the first is no object and is named by its place,
        // and the second is an object whose interval is a number. Neither may change the label.
        QTest::newRow("a unit row not an object, an interval as a number") << row1s
            << text({{unit, QJsonObject{{"allUnitData", QJsonArray{"Unit1",
                QJsonObject{{"no", "Unit1"}, {"model", "M4180"}, {"updateVal", 2}}}}}}})
            << QByteArray(R"({"label:1":"1s"})")
            << QStringList{unit + R"(/allUnitData[0] = "Unit1")", unit + "/allUnitData[1]/updateVal = 2"};

        // The attribute that holds the trigger edge. Its folder is made in initTestCase below the
        // test's own root folder, and the path has no colon, so it passes through observe() in one
        // piece.
        const QString edge = QStringLiteral("/sys/devices/platform/t836_gpio/tri2_mod");
        // The edge lives in three places: the control, its settings file and the driver's
        // attribute. A refused value must reach none of them, so all three are checked against the
        // 1 set before.
        QTest::newRow("external trigger edge -1")
            << text({{trigger, QJsonObject{{"extTrigSlope", 1}}}})
            << text({{trigger, QJsonObject{{"extTrigSlope", -1}}}})
            << text({{"trigger.extTrigSlope", 1}, {"file:trigger.conf:extTrigSlope", 1},
                   {"attr:" + edge, "1\n"}})
            << QStringList{trigger + "/extTrigSlope = -1 (not within 0 to 1)"};
        // A well-formed text that is no interval, a plain number, and a number far beyond the
        // range of an int. The first is refused for its value and the others already for their
        // type, hence the two reasons expected below.
        const QJsonValue intervals[] = {"7ms", 12345, 1e308};
        for (const QJsonValue &interval : intervals) {
            // Cuts the value out of its JSON text as the log writes it. For "7ms" the text is
            // {"v":"7ms"}: mid(5) drops the five characters up to the colon and chopped(1) the
            // closing brace, which leaves "7ms" with its quotes. For 12345 it leaves the bare
            // digits.
            const QString shown = QString::fromUtf8(text({{"v", interval}})).mid(5).chopped(1);
            QTest::newRow(qPrintable("record interval " + shown))
                << text({{record, QJsonObject{{intervalKey, "1s"}}}})
                << text({{record, QJsonObject{{intervalKey, interval}}}})
                << QByteArray(R"({"measure.recordInterval":"1s",
                                  "file:measure.conf:recordInterval":"1s"})")
                << QStringList{record + '/' + intervalKey + " = " + shown
                       + (interval.isString() ? " (not one of the record intervals)" : " (not a text)")};
        }
    }

private slots:
    void initTestCase()
    {
        // If the start fails, Qt runs none of the tests, so they may use the rig without testing
        // it.
        mRig.reset(new CodecRig);
        QVERIFY(mRig->start());
        // The driver's attribute folder, where the trigger edge is written.
        QVERIFY(mRig->hub.root().makeDir(QStringLiteral("/sys/devices/platform/t836_gpio")));
    }
    // Ends the rig while the application object still exists; its controls go first and the
    // simulated card after them.
    void cleanupTestCase() { mRig.reset(); }

    void pcApply_data()
    {
        tableColumns();
        const QString colour = element("Unit1", "U1-3").value("color").toString();
        // Read before any row runs. The row that puts P1 into the list of "Unit1" expects P1 to
        // have this colour still.
        const QString pulseColour = element("Pulse", "P1").value("color").toString();
        QJsonArray rows10 = c().operation.mOperationModel.getAllNumArgs();
        for (int i = 0; i < rows10.size(); ++i) {
            QJsonObject row = rows10.at(i).toObject();
            row.insert("type", 2);
            // toObject() gives a copy, so the changed row has to be written back into the array.
            rows10[i] = row;
        }
        // The lists of nine and of eleven rows also carry type 2. The table holds 0 at the start,
        // so if a list of the wrong length were taken even in part, row 0 would show it. This
        // holds only while the row with ten entries, which does set 2, comes after them.
        QJsonArray rows9 = rows10;
        rows9.removeLast();
        QJsonArray rows11 = rows10;
        rows11.append(rows10.at(0));

        // The PC's applier reads the interval from "record" under the name "recordInterval". The
        // document offers "1s" under the section and key that the server link uses, so the "100ms"
        // set before must stay.
        QTest::newRow("the snapshot's interval key is no apply key")
            << QByteArray(R"({"record":{"recordInterval":"100ms"}})")
            << QByteArray(R"({"measure":{"recondInterval":"1s"},"record":{}})")
            << QByteArray(R"({"measure.recordInterval":"100ms",
                              "file:measure.conf:recordInterval":"100ms"})");
        QTest::newRow("record interval") << QByteArray()
            << QByteArray(R"({"record":{"recordInterval":"1s"}})")
            << QByteArray(R"({"measure.recordInterval":"1s",
                              "file:measure.conf:recordInterval":"1s"})");
        // 12.6 is rounded to 13 and not cut to 12. The two switches start as the opposite of what
        // is expected: 0 turns the first off, and 2 turns the second on, since any number but 0
        // counts as on.
        QTest::newRow("integers rounded, a number for a switch")
            << QByteArray(R"({"alarm":{"alarmHold":true,"alarmBuzzer":false}})")
            << QByteArray(R"({"record":{"recordTimeSec":12.6},"alarm":{"alarmHold":0,"alarmBuzzer":2}})")
            << QByteArray(R"({"measure.recordTimeSec":13,"file:measure.conf:recordTimeSec":13,
                              "alarm.alarmHold":false,"file:alarm.conf:alarmHold":false,
                              "alarm.alarmBuzzer":true})");
        // 1e300 and -1e19 do not fit an int, where a plain conversion would give an arbitrary
        // value. "2.5" is a text. The 7 seconds in the same section are applied all the same. The
        // day count of 0 is the value from the start of the program, so no row before this one may
        // set it.
        QTest::newRow("an integer that does not fit is skipped, the rest applied")
            << QByteArray(R"({"record":{"recordTimeMin":3,"recordTimeHour":1}})")
            << QByteArray(R"({"record":{"recordTimeMin":1e300,"recordTimeHour":-1e19,
                              "recordTimeDay":"2.5","recordTimeSec":7}})")
            << QByteArray(R"({"measure.recordTimeMin":3,"measure.recordTimeHour":1,
                              "measure.recordTimeDay":0,"measure.recordTimeSec":7})");
        QTest::newRow("alarm conditions taken") << QByteArray()
            << QByteArray(R"({"alarm":{"alarmCond":[1,0,0,1,0,1,1,1]}})")
            << QByteArray(R"({"alarm.alarmCond":[1,0,0,1,0,1,1,1],
                              "file:alarm.conf:alarmCond":[1,0,0,1,0,1,1,1]})");
        // A list that does not have ten rows is ignored as a whole, while the switch beside it in
        // the same section is applied; one bad member does not cost the section.
        QTest::newRow("nine calculation rows ignored, the switch applied") << QByteArray()
            << text({{"math", QJsonObject{{"mNumericalArgs", rows9}, {"mNumCalcSwitch", true}}}})
            << QByteArray(R"({"numArgs:0:type":0,"operation.numCalcSwitch":true})");
        QTest::newRow("eleven calculation rows ignored") << QByteArray()
            << text({{"math", QJsonObject{{"mNumericalArgs", rows11}, {"mNumCalcSwitch", false}}}})
            << QByteArray(R"({"numArgs:0:type":0,"operation.numCalcSwitch":false})");
        // Looks at the first and the last row, which shows that the whole list was taken.
        QTest::newRow("ten calculation rows taken") << QByteArray()
            << text({{"math", QJsonObject{{"mNumericalArgs", rows10}}}})
            << QByteArray(R"({"numArgs:0:type":2,"numArgs:9:type":2})");
        // A model of "-" stands for a slot without a unit. The row names "Unit1", which is live,
        // and still its "2s" is not taken, so it is the model that decides and not the name.
        QTest::newRow("rows of empty slots skipped")
            << QByteArray(R"({"unit":{"allUnitData":[{"no":"Unit1","model":"M4180","updateVal":"1s"}]}})")
            << QByteArray(R"({"unit":{"allUnitData":[{"no":"Unit1","model":"-","updateVal":"2s"}]}})")
            << QByteArray(R"({"label:1":"1s"})");
        // The table may hold rows of both kinds: "Unit1" is set and the row of the empty slot has
        // no effect. The label is stored as the word "Auto", in the unit's file too.
        QTest::newRow("Auto taken") << QByteArray()
            << QByteArray(R"({"unit":{"allUnitData":[{"no":"Unit1","model":"M4180","updateVal":"Auto"},
                              {"no":"Unit2","model":"-","updateVal":"1s"}]}})")
            << QByteArray(R"({"label:1":"Auto",
                              "file:Unit1.conf:GENERAL_ARGS/mSampleIntervalLabel":"Auto"})");
        // The list comes out in the order of the channels, not in the order sent: "P1" was named
        // first and stands last. "U9-1" belongs to no unit here and is left out without stopping
        // the others.
        QTest::newRow("gChOpens switches on, an unknown name ignored") << QByteArray()
            << QByteArray(R"({"unitChData":{"gChOpens":["P1","U1-2","U9-1"]}})")
            << QByteArray(R"({"gChOpens":["U1-2","P1"]})");
        // The list is the complete set of channels that are on, not an addition to it. "U1-2" is
        // on from the row before, and its absence must reach the channel file as false.
        QTest::newRow("gChOpens switches off what it does not list") << QByteArray()
            << QByteArray(R"({"unitChData":{"gChOpens":["P1"]}})")
            << QByteArray(R"({"gChOpens":["P1"],"file:channel.conf:U1-2":false})");
        // An empty list is a valid setting of its own and must not be taken for a missing one.
        QTest::newRow("gChOpens empty switches all off") << QByteArray()
            << QByteArray(R"({"unitChData":{"gChOpens":[]}})") << QByteArray(R"({"gChOpens":[]})");
        // The elements are complete and differ from valid ones only in the unit, so the unit is
        // the sole reason to ignore them. The row needs "Unit2" to be absent, and prompts_data
        // registers it later, so this test has to stay ahead of that one.
        QTest::newRow("a unit not connected is ignored") << QByteArray()
            << text({{"unitChData",
                   QJsonObject{{"Unit2", QJsonArray{element("Unit1", "U1-1", {{"chName", "U2-1"}})}},
                       {"Unit2-general", general("Unit1")}}}})
            << QByteArray(R"({"exists:Unit2.conf":false})");
        // The element of P1 is valid in itself but stands in the list of another unit. It must not
        // reach P1 by its name, and U1-5 after it in the list must still be set.
        QTest::newRow("a foreign channel is skipped, the others applied") << QByteArray()
            << text({{"unitChData",
                   QJsonObject{{"Unit1",
                       QJsonArray{element("Pulse", "P1", {{"color", "#102030"}}),
                           element("Unit1", "U1-5", {{"color", "#fedcba"}})}}}}})
            << text({{"ch:U1-5:color", "#fedcba"}, {"ch:P1:color", pulseColour}});
        // Without a "Unit1-general" member the colour changes in memory only, and the file has no
        // such key yet, which reads as null. The row holds only as long as nothing before it has
        // stored the settings of U1-3.
        QTest::newRow("channel settings without the general member stay out of the file")
            << QByteArray()
            << text({{"unitChData",
                   QJsonObject{{"Unit1", QJsonArray{element("Unit1", "U1-3", {{"color", "#123456"}})}}}}})
            << text({{"ch:U1-3:color", "#123456"},
                   {"file:Unit1.conf:U1-3_CH_ARGS/color", QJsonValue()}});
        // The general member makes the unit write its file, with all of its channels: the colour
        // that the row before gave U1-3 in memory arrives there as well. The two rows belong
        // together in this order.
        QTest::newRow("with the general member they reach the file") << QByteArray()
            << text({{"unitChData",
                   QJsonObject{{"Unit1", QJsonArray{element("Unit1", "U1-4", {{"color", "#654321"}})}},
                       {"Unit1-general", general("Unit1")}}}})
            << text({{"ch:U1-4:color", "#654321"}, {"file:Unit1.conf:U1-4_CH_ARGS/color", "#654321"},
                {"file:Unit1.conf:U1-3_CH_ARGS/color", "#123456"}});
    }
    void pcApply() { runRow(QStringLiteral("pc")); }

    void serverApply_data()
    {
        tableColumns();
        // Channels on, so that a pre-trigger time is allowed at all.
        QVERIFY(apply("server", R"({"unitChData":{"gChOpens":["U1-1","P1"]}})"));
        // The longest allowed time as the trigger model gives it for the
        // record interval (1 d 3 h 46 min 40 s at 1 s): every part counts.
        QVERIFY(apply("server", R"({"measure":{"recondInterval":"1s"}})"));
        // Set by hand, since the limit has to follow the record interval of 1 s before the rows
        // use it. 1 day 3 h 46 min 40 s are 100 000 s.
        c().trigger.setPreTrigMaxTime(TriggerModel::preTrigMaxTime(c().measure.getRecordInterDou()));
        const QList<int> max = c().trigger.getPreTrigMaxTime();
        QCOMPARE(max, (QList<int>{1, 3, 46, 40}));
        QVERIFY(max.size() == 4);
        const QJsonArray maxJson = {max[0], max[1], max[2], max[3]};
        // Turns a list of days, hours, minutes and seconds into the members of a trigger section;
        // checkParts below is its counterpart for the expected values.
        const auto parts = [](const QList<int> &p) {
            return QJsonObject{{"preTrigDay", p[0]}, {"preTrigHour", p[1]}, {"preTrigMin", p[2]},
                {"preTrigSec", p[3]}};
        };
        const auto checkParts = [](const QList<int> &p) {
            return text({{"trigger.preTrigDay", p[0]}, {"trigger.preTrigHour", p[1]},
                {"trigger.preTrigMin", p[2]}, {"trigger.preTrigSec", p[3]},
                {"file:trigger.conf:preTrigSec", p[3]}});
        };
        const QByteArray someTime = R"({"triggerControl":{"preTrigMin":5,"preTrigSec":3}})";

        // A server document sets the pre-trigger time even if it has no trigger section, and then
        // to 0. The 5 min 3 s before it make that visible, in memory and in the file, while the
        // member of "measure" is applied as usual.
        QTest::newRow("no triggerControl: pre-trigger time 0") << someTime
            << QByteArray(R"({"measure":{"recordTimeDay":1}})")
            << QByteArray(R"({"trigger.preTrigMin":0,"trigger.preTrigSec":0,
                              "file:trigger.conf:preTrigMin":0,"measure.recordTimeDay":1})");
        QTest::newRow("triggerControl without its parts: 0") << someTime
            << QByteArray(R"({"triggerControl":{"trigSwitch":true}})")
            << QByteArray(R"({"trigger.preTrigMin":0,"trigger.preTrigSec":0,"trigger.trigSwitch":true})");
        // One second more than the longest time, 1 day 3 h 46 min 41 s. Each part alone would look
        // harmless; only the comparison of the whole time finds it too long.
        QList<int> over = max;
        over[3] += 1;
        // The time is cut back to the longest one as a whole, with all four parts taken from the
        // limit.
        QTest::newRow("one second over the longest: all four allowed parts") << someTime
            << text({{"triggerControl", parts(over)}}) << checkParts(max);
        // The limit itself is still allowed, so nothing is cut; together with the row before, this
        // fixes the border to the second.
        QTest::newRow("the longest allowed: as sent") << someTime
            << text({{"triggerControl", parts(max)}}) << checkParts(max);
        // 1e300 is no usable number of minutes. The valid 4 seconds are dropped with it, since 5
        // min 4 s would be a mix of the old and the new time.
        QTest::newRow("a part that is no whole number: the time kept whole")
            << someTime << QByteArray(R"({"triggerControl":{"preTrigMin":1e300,"preTrigSec":4}})")
            << QByteArray(R"({"trigger.preTrigMin":5,"trigger.preTrigSec":3})");
        // To the server's applier the section names of the PC are unknown, so their members do
        // nothing. The document has no "triggerControl" of its own, and that alone sets the 9
        // seconds back to 0.
        QTest::newRow("the PC's section names change only the pre-trigger time")
            << QByteArray(R"({"measure":{"recondInterval":"2s"},
                              "unitControl":{"allUnitData":[{"no":"Unit1","model":"M4180","updateVal":"1s"}]},
                              "triggerControl":{"trigSwitch":false,"preTrigSec":9}})")
            << QByteArray(R"({"unit":{"allUnitData":[{"no":"Unit1","model":"M4180","updateVal":"5s"}]},
                              "record":{"recordInterval":"5s"},"trigger":{"trigSwitch":true},
                              "alarm":{"alarmSwitch":true},"math":{"mNumCalcSwitch":true}})")
            << QByteArray(R"({"measure.recordInterval":"2s","trigger.trigSwitch":false,
                              "trigger.preTrigSec":0,"alarm.alarmSwitch":false,"label:1":"2s"})");
        // "allTimeDiv" and "allVerticalScale" tell a reader what can be chosen and are no
        // settings. The document sends short lists for both, and the lists of the control must
        // stay what they were when this table was built.
        QTest::newRow("display settings; the report-only lists untouched")
            << QByteArray(R"({"measure":{"recondInterval":"1s"}})")
            << QByteArray(R"({"displayArgs":{"timeDiv":"1min","displayHA":1,"chLabel":false,
                              "numDisplay":2,"allTimeDiv":["7s"],"allVerticalScale":["U1-1"]}})")
            << text({{"wave.timeDiv", "1min"}, {"wave.displayAxis", 1}, {"wave.chLabel", false},
                {"wave.numDisplayType", 2}, {"file:wave.conf:timeDiv", "1min"},
                {"wave.allTimeDiv", QJsonArray::fromStringList(c().wave.getAllTimeDiv())},
                {"wave.allScaleName", QJsonArray::fromStringList(c().wave.getAllScaleName())}});
    }
    void serverApply() { runRow(QStringLiteral("server")); }

    // "verticalScale" naming a channel that is off gives the first channel
    // on, or "OFF" with none on (the waveform control's own rule).
    void verticalScaleOfAChannelOff_data()
    {
        // The column holds a JSON array as text, which the test joins into the document as it is.
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<QString>("scale");
        // "U1-2" comes before "P1" in the order of the channels, so it is the first one on
        // although it was named second.
        QTest::newRow("two on") << QByteArray(R"(["P1","U1-2"])") << "U1-2";
        QTest::newRow("none on") << QByteArray("[]") << "OFF";
    }
    void verticalScaleOfAChannelOff()
    {
        QFETCH(QByteArray, open);
        QFETCH(QString, scale);
        // The channels are set by a document of their own, so that the set of channels that are on
        // is settled before the scale is chosen.
        QVERIFY(apply("server", R"({"unitChData":{"gChOpens":)" + open + "}}"));
        QVERIFY(apply("server", R"({"displayArgs":{"verticalScale":"U1-9"}})"));
        QCOMPARE(c().wave.getScaleName(), scale);
    }

    // The server's own snapshot sent back unchanged changes no setting, and
    // the channel-screen step still runs. A unit's file may lag its live
    // settings (channel sections not stored yet, alarm times the unit has
    // rounded to the record interval in memory): the first return brings the
    // files up to date, and from then on a return changes no file's content.
    void serverSnapshotBack()
    {
        // The 2 seconds matter: a server document without a pre-trigger time sets it to 0, so a
        // snapshot that failed to carry the time would lose it on the way back and show up as a
        // difference.
        QVERIFY(apply("server", R"({"unitChData":{"gChOpens":["U1-1","U1-7","P2"]},
                                    "triggerControl":{"preTrigSec":2}})"));
        const QJsonObject before = mRig->serverPack()->getAllArgs();
        QSignalSpy screenStep(&c().channel, &ChannelControl::sigChPanelClose);
        QVERIFY(apply("server", text(before)));
        // The screen step must run once even when nothing differs; a shortcut for unchanged
        // documents would leave it out.
        QCOMPARE(screenStep.count(), 1);
        QStringList changed = differences(mRig->serverPack()->getAllArgs(), before);
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(", ")));

        // The files are read only after the first return, which may still bring them up to date.
        // From here on they are the reference.
        const QDir config(mRig->hub.root().appDir() + QStringLiteral("/config"));
        QMap<QString, QJsonObject> files;
        for (const QString &f : config.entryList({"*.conf"}, QDir::Files))
            files.insert(f, mRig->config(f));
        QVERIFY(apply("server", text(before)));
        changed = differences(mRig->serverPack()->getAllArgs(), before);
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(", ")));
        // Compares the sets of names, so a file that appears or vanishes is noticed as well; the
        // loop below looks only at the names known before.
        QCOMPARE(config.entryList({"*.conf"}, QDir::Files).toSet(), files.keys().toSet());
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            changed = differences(it.value(), mRig->config(it.key()));
            QVERIFY2(changed.isEmpty(), qPrintable(it.key() + ": " + changed.join(", ")));
        }
    }

    // A server settings request that is refused (a repeated key, a NaN, no
    // settings object, a trigger section of the wrong type) changes no
    // setting: the pre-trigger time is not set to 0, and both snapshots and
    // every settings file stay as they were. It is answered as every
    // document is, with one end.
    void refusedServerRequest_data()
    {
        // Each request fails at another stage: as a text, as an object, in its settings member, or
        // in the trigger section. The second column is the message that has to name the stage.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a repeated key")
            << QByteArray(R"({"T836ConfigSetting":{"triggerControl":{"preTrigSec":1}},"T836ConfigSetting":{}})")
            << R"(request refused, nothing done: T836ConfigSetting the key "T836ConfigSetting" is repeated)";
        QTest::newRow("a NaN")
            << QByteArray(R"({"T836ConfigSetting":{"triggerControl":{"preTrigSec":NaN}}})")
            << "request refused, nothing done: T836ConfigSetting no JSON text";
        QTest::newRow("an empty text") << QByteArray()
            << "request refused, nothing done: T836ConfigSetting no JSON text";
        QTest::newRow("a request that is no object")
            << QByteArray(R"([{"T836ConfigSetting":{}}])")
            << "request refused, nothing done: T836ConfigSetting top level is not an object";
        QTest::newRow("settings that are no object")
            << QByteArray(R"({"T836ConfigSetting":[{"triggerControl":{}}]})")
            << R"(T836ConfigSetting = [{"triggerControl":{}}] is not an object)";
        // The member has one letter too many, so the request is a valid object without any
        // settings. It must not pass as an empty settings document, which would set the
        // pre-trigger time to 0.
        QTest::newRow("no settings") << QByteArray(R"({"T836ConfigSettings":{}})")
            << R"(T836ConfigSetting no member "T836ConfigSetting")";
        QTest::newRow("a trigger section of the wrong type")
            << QByteArray(R"({"T836ConfigSetting":{"triggerControl":null}})")
            << "triggerControl = null (not an object)";
    }
    void refusedServerRequest()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, logged);
        // One day as the longest time, so that the 2 min 7 s set next are not cut back.
        c().trigger.setPreTrigMaxTime({1, 0, 0, 0});
        QVERIFY(apply("server", R"({"triggerControl":{"preTrigMin":2,"preTrigSec":7}})"));
        // Reads all settings files again at each call, so the results before and after the request
        // can be compared file by file.
        const auto files = [this] {
            QMap<QString, QJsonObject> all;
            const QDir config(mRig->hub.root().appDir() + QStringLiteral("/config"));
            for (const QString &f : config.entryList({"*.conf"}, QDir::Files))
                all.insert(f, mRig->config(f));
            return all;
        };
        const QJsonObject server = mRig->serverPack()->getAllArgs();
        const QJsonObject pc = mRig->pcPack()->getAllArgs();
        const QMap<QString, QJsonObject> filesBefore = files();
        // The request goes in through the port and not through apply(), so this test needs a spy
        // of its own, set up before the request is handed over.
        QSignalSpy end(mRig->serverUnpack(), &SettingsApply::sigArgsSetEnd);
        LogCapture log;
        // As the server link hands a request over, on the GUI thread.
        KespPort::getInstance()->onReceiveFromKesp(core::T836ConfigSetting, QString::fromUtf8(request));
        QVERIFY(end.wait(30000));
        QTest::qWait(100); // nothing more follows
        QCOMPARE(end.count(), 1);
        // An empty document that was let through would set these parts to 0, so 2 min 7 s still in
        // place is the sharpest sign that nothing was applied.
        QCOMPARE(preTrig(), (QList<int>{0, 0, 2, 7}));
        // Both snapshots are compared, since each link reports the settings in its own form and
        // one could show a change that the other does not carry.
        QStringList changed = differences(mRig->serverPack()->getAllArgs(), server)
            + differences(mRig->pcPack()->getAllArgs(), pc);
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(", ")));
        const QMap<QString, QJsonObject> filesAfter = files();
        QCOMPARE(filesAfter.keys(), filesBefore.keys());
        for (const QString &f : filesBefore.keys())
            QVERIFY2(filesAfter.value(f) == filesBefore.value(f), qPrintable(f));
        QVERIFY2(log.count(logged) == 1, qPrintable(log.warnings().join(" | ")));
    }

    // Two documents before the apply has run: the newer one is applied
    // twice, the first not at all, and two ends follow.
    void twoDocumentsBeforeTheApply()
    {
        // Starting values that differ from both documents, 1 day and 1 hour, so that it can be
        // told which of the two was applied.
        QVERIFY(apply("pc", R"({"record":{"recordTimeDay":1,"recordTimeHour":1}})"));
        DataUnpack *u = mRig->pcUnpack();
        QSignalSpy end(u, &DataUnpack::sigArgsSetEnd);
        QSignalSpy screenStep(&c().channel, &ChannelControl::sigChPanelClose);
        // Both calls run on the GUI thread without an event loop between them, so the second text
        // arrives while the apply of the first is still waiting. The count of 0 below proves that
        // neither call applied anything by itself.
        u->unpackData(R"({"record":{"recordTimeDay":4}})");
        u->unpackData(R"({"record":{"recordTimeHour":5}})");
        QCOMPARE(end.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(end.count(), 2, 30000);
        QCOMPARE(screenStep.count(), 2);
        // The day count is still 1, so the 4 of the first document was never applied; the hour is
        // the 5 of the second. Applying that one twice does no harm, since it sets the same values
        // again.
        QCOMPARE(c().measure.getRecordTimeDay(), 1);
        QCOMPARE(c().measure.getRecordTimeHour(), 5);
    }

    // The setters' own prompts, answered as a person would; the refused
    // value stays.
    void prompts_data()
    {
        tableColumns();
        QTest::addColumn<QString>("prompt");
        // More than 100 channels on: two more cards beside "Unit1".
        mRig->registry().onUnitConnChange(2, 0, true);
        // The two units are registered without a card behind them. They stay registered after this
        // test, so "Unit2" and "Unit3" exist for all that follows.
        mRig->registry().onUnitConnChange(3, 0, true);
        QJsonArray all;
        for (const QString &ch : channelsSnapshot().keys())
            all.append(ch);
        // The prompt depends on the number of channels that are on, so the row would prove nothing
        // with too few. The check stops the table before it gets that far.
        QVERIFY(all.size() > 100);
        // With this many channels on, "50ms" is still allowed and "10ms" is not. The starting
        // document sets interval and channels together, and the refused interval must leave "50ms"
        // in place.
        QTest::newRow("53: too short for the channels on")
            << text({{"record", QJsonObject{{"recordInterval", "50ms"}}},
                   {"unitChData", QJsonObject{{"gChOpens", all}}}})
            << QByteArray(R"({"record":{"recordInterval":"10ms"}})")
            << QByteArray(R"({"measure.recordInterval":"50ms"})")
            << "Record interval cannot be set! ";
        // Burn-out is switched on together with an interval of 100 ms, which allows it. The tested
        // document then asks for 10 ms through the unit table, and the prompt has to refuse that.
        QJsonObject burnOut = general("Unit1");
        burnOut.insert("mBurnOut", true);
        burnOut.insert("mSampleIntervalLabel", "100ms");
        burnOut.insert("mSampleInterval", 0.1);
        QTest::newRow("59: 10 ms with burn-out on")
            << text({{"unitChData",
                   QJsonObject{{"Unit1", QJsonArray{element("Unit1", "U1-1", {{"inputType", 1}})}},
                       {"Unit1-general", burnOut}}}})
            << QByteArray(R"({"unit":{"allUnitData":[{"no":"Unit1","model":"M4180","updateVal":"10ms"}]}})")
            << QByteArray(R"({"label:1":"100ms"})") << "Burnout has been enabled and cannot be set! ";
    }
    void prompts()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, doc);
        QFETCH(QByteArray, checks);
        QFETCH(QString, prompt);
        MessageWin::getInstance()->setIsShow(true);
        QVERIFY(apply("pc", before));
        // Created after the starting document, so that it meets the prompt of the tested document
        // and not one from the preparation.
        ModalAnswerer answer;
        QVERIFY(apply("pc", doc));
        // The prompt may be answered only after the apply has ended, so the answer is waited for
        // before its text is read.
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 30000);
        MessageWin::getInstance()->setIsShow(false);
        // The dialog's text is searched for the prompt and not compared as a whole, because it may
        // carry more than the prompt itself.
        QVERIFY2(answer.shownText().contains(promptText(prompt)), qPrintable(answer.shownText()));
        checkAll(checks);
    }

    // Values that no page offers and no settings reader takes: each is
    // refused and logged with its key and value, and the old value stays,
    // in memory, in the settings files and at the card or driver. A channel
    // element's missing keys keep their values.
    void pcRefusals_data()
    {
        // The shared rows come first because they add the columns. The names passed on the next
        // line are those of the PC link; the server's table passes its own.
        unitRefusalRows();
        linkRefusalRows("unit", "record", "recordInterval", "trigger");
        // The upper limit in the message is the largest int: a single part has no smaller limit,
        // because the length of the time is judged as a whole. Only the sign makes -5 wrong.
        QTest::newRow("pre-trigger hour -5") << QByteArray(R"({"trigger":{"preTrigHour":2}})")
            << QByteArray(R"({"trigger":{"preTrigHour":-5}})")
            << QByteArray(R"({"trigger.preTrigHour":2,"file:trigger.conf:preTrigHour":2})")
            << QStringList{"trigger/preTrigHour = -5 (not within 0 to 2147483647)"};
        // The four parts are one time: one refused part keeps all four.
        QTest::newRow("a pre-trigger part refused: the time kept whole")
            << QByteArray(R"({"trigger":{"preTrigDay":0,"preTrigHour":2,"preTrigMin":30,"preTrigSec":0}})")
            << QByteArray(R"({"trigger":{"preTrigDay":1e308,"preTrigHour":3,"preTrigMin":20,"preTrigSec":4}})")
            << QByteArray(R"({"trigger.preTrigDay":0,"trigger.preTrigHour":2,"trigger.preTrigMin":30,
                              "trigger.preTrigSec":0,"file:trigger.conf:preTrigMin":30})")
            << QStringList{"trigger/preTrigDay = 1e+308", "trigger/preTrigHour = 3",
                   "trigger/preTrigMin = 20", "trigger/preTrigSec = 4"};
        // Most of the values lie one step outside of their range, such as 24 hours where 23 is the
        // last, or 3 where the choices are 0 to 2. That fixes the borders and not merely the
        // refusal of absurd numbers.
        QTest::newRow("choices no page offers")
            << QByteArray(R"({"record":{"recordType":1,"recordTimeHour":3},
                              "trigger":{"trigTiming":2,"startConditon":1},"alarm":{"alarmHistory":1}})")
            << QByteArray(R"({"record":{"recordType":2,"recordTimeHour":24},
                              "trigger":{"trigTiming":3,"startConditon":-1},"alarm":{"alarmHistory":7}})")
            << QByteArray(R"({"measure.recordType":1,"measure.recordTimeHour":3,"trigger.trigTiming":2,
                              "trigger.startConditon":1,"alarm.alarmHistory":1})")
            << QStringList{"record/recordType = 2 (not within 0 to 1)",
                   "record/recordTimeHour = 24 (not within 0 to 23)",
                   "trigger/trigTiming = 3 (not within 0 to 2)",
                   "trigger/startConditon = -1 (not within 0 to 1)",
                   "alarm/alarmHistory = 7 (not within 0 to 1)"};
        // "1min" is a sensible interval text, but not one that this unit offers; the list of the
        // unit decides.
        QTest::newRow("an update interval the unit does not have")
            << QByteArray(R"({"unit":{"allUnitData":[{"no":"Unit1","model":"M4180","updateVal":"1s"}]}})")
            << QByteArray(R"({"unit":{"allUnitData":[{"no":"Unit1","model":"M4180","updateVal":"1min"}]}})")
            << QByteArray(R"({"label:1":"1s"})")
            << QStringList{R"(unit/allUnitData Unit1 updateVal = "1min" (not one of the unit's update intervals))"};
        // Each member is checked for its own kind: a switch, a number, a list and a table. An
        // empty object is no list, so it must not pass as a table without rows.
        QTest::newRow("alarm and calculation settings of the wrong type")
            << QByteArray(R"({"alarm":{"alarmSwitch":false,"alarmHistory":1},"math":{"mNumCalcSwitch":true}})")
            << QByteArray(R"({"alarm":{"alarmSwitch":"x","alarmHistory":[1],"alarmCond":"1","alarm1To8":7},
                              "math":{"mNumCalcSwitch":{"a":1},"mNumericalArgs":{}}})")
            << QByteArray(R"({"alarm.alarmSwitch":false,"alarm.alarmHistory":1,
                              "operation.numCalcSwitch":true})")
            << QStringList{R"(alarm/alarmSwitch = "x")", "alarm/alarmHistory = [1]",
                   R"(alarm/alarmCond = "1" (not a list))", "alarm/alarm1To8 = 7",
                   R"(math/mNumCalcSwitch = {"a":1})", "math/mNumericalArgs = {}"};
        // Tables are taken entry by entry as the pages take them: only what
        // no page offers, or what is of the wrong type, is refused.
        QTest::newRow("alarm conditions: lists refused one by one")
            << QByteArray(R"({"alarm":{"alarmCond":[1,0,1,0,1,0,1,0]}})")
            << QByteArray(R"({"alarm":{"alarmCond":[[1],[1],[1],[1],[1],[1],[1],[1]]}})")
            << QByteArray(R"({"alarm.alarmCond":[1,0,1,0,1,0,1,0],
                              "file:alarm.conf:alarmCond":[1,0,1,0,1,0,1,0]})")
            << QStringList{"alarm/alarmCond[0] = [1]", "alarm/alarmCond[3] = [1]", "alarm/alarmCond[7] = [1]"};
        // Traced entry by entry from the old list 0,1,1,0,0,0,0,0: entries 1, 2 and 6 are refused
        // and keep 1, 1 and 0, and the others take the values sent, which gives 1,1,1,1,0,1,0,1.
        // The ninth entry lies beyond the table and is only counted.
        QTest::newRow("alarm conditions: the others taken")
            << QByteArray(R"({"alarm":{"alarmCond":[0,1,1,0,0,0,0,0]}})")
            << QByteArray(R"({"alarm":{"alarmCond":[1,2.5,"3",1,0,1,2,1,1]}})")
            << QByteArray(R"({"alarm.alarmCond":[1,1,1,1,0,1,0,1],
                              "file:alarm.conf:alarmCond":[1,1,1,1,0,1,0,1]})")
            << QStringList{"alarm/alarmCond[1] = 2.5 (not a whole number)",
                   R"(alarm/alarmCond[2] = "3" (not a number))", "alarm/alarmCond[6] = 2 (not within 0 to 1)", "alarm/alarmCond elements after the table's 8 ignored: 1"};
        // Three entries are sent for a table of eight. The first two are taken, the third is
        // refused and keeps its 1, and the last five keep their values because the list does not
        // mention them.
        QTest::newRow("alarm conditions: a short list keeps the entries it lacks")
            << QByteArray(R"({"alarm":{"alarmCond":[1,0,1,0,1,0,1,1]}})")
            << QByteArray(R"({"alarm":{"alarmCond":[0,1,"x"]}})")
            << QByteArray(R"({"alarm.alarmCond":[0,1,1,0,1,0,1,1],
                              "file:alarm.conf:alarmCond":[0,1,1,0,1,0,1,1]})")
            << QStringList{R"(alarm/alarmCond[2] = "x")"};
        // The table as it stands now is the base of both lists, the one sent and the one expected,
        // and each change below goes into one or both of them. The row has no starting document,
        // so the rows before it must leave this table alone.
        QJsonArray numbers = c().alarm.getAlarm1To8();
        const QJsonArray numbersBefore = numbers;
        QJsonArray expectedNumbers = numbers;
        // Returns a changed copy and leaves its argument as it is, so calls can be nested to
        // change two fields of one entry.
        const auto withField = [](const QJsonValue &entry, const char *key, const QJsonValue &v) {
            QJsonObject o = entry.toObject();
            o.insert(QLatin1String(key), v);
            return o;
        };
        numbers[1] = withField(numbers[1], "color", "#123456");
        expectedNumbers[1] = numbers[1];
        // Stored as the channels' colours are.
        numbers[2] = withField(numbers[2], "color", "#AbC");
        expectedNumbers[2] = withField(numbers[2], "color", "#aabbcc");
        // Five digits are neither of the two forms of a colour, so entry 7 gets no change in the
        // expected list.
        numbers[7] = withField(numbers[7], "color", "#12345");
        numbers[3] = withField(numbers[3], "filter", 99);
        // Entry 4 has one good and one bad field. The filter of 2 is expected, the colour is not:
        // a refusal costs the field and not the entry.
        numbers[4] = withField(withField(numbers[4], "filter", 2), "color", 123);
        expectedNumbers[4] = withField(expectedNumbers[4], "filter", 2);
        numbers[5] = 7;
        // 4.5 must not be rounded to a choice that exists.
        numbers[6] = withField(numbers[6], "filter", 4.5);
        QTest::newRow("alarm numbers: only the entries no page offers refused") << QByteArray()
            << text({{"alarm", QJsonObject{{"alarm1To8", numbers}}}})
            << text({{"alarm.alarm1To8", expectedNumbers}})
            << QStringList{"alarm/alarm1To8[3]/filter = 99 (not one of the filter's choices)",
                   "alarm/alarm1To8[4]/color = 123 (not a text)", "alarm/alarm1To8[5] = 7 (not an object)",
                   "alarm/alarm1To8[6]/filter = 4.5 (not one of the filter's choices)",
                   "alarm/alarm1To8[7]/color = \"#12345\" (not a colour)"};
        QVERIFY(numbersBefore.size() == 8);
        // The rows are copied with their values of now; the rows of the calculation table that are
        // not touched below must come out the same.
        QJsonArray rows = c().operation.mOperationModel.getAllNumArgs();
        QJsonArray expectedRows = rows;
        // Method 4 does not exist and type 7 does. Both stand in the same row, so the expected row
        // takes the type and keeps its method.
        rows[0] = withField(withField(rows[0], "method", 4), "type", 7);
        expectedRows[0] = withField(expectedRows[0], "type", 7);
        rows[2] = withField(rows[2], "threshold", "x");
        // "Unit9" has no channels that are on, so the target stays "ALL CH", while the threshold
        // of 2.5 in the same row is taken.
        rows[3] = withField(withField(rows[3], "targetUnit", "Unit9"), "threshold", 2.5);
        expectedRows[3] = withField(expectedRows[3], "threshold", 2.5);
        rows[4] = withField(rows[4], "type", 1);
        expectedRows[4] = withField(expectedRows[4], "type", 1);
        // Row 5 is sent unchanged and compared as well, to show that the refusals in the rows
        // before it do not shift or stop those that follow.
        QTest::newRow("calculation rows: only the entries no page offers refused") << QByteArray()
            << text({{"math", QJsonObject{{"mNumericalArgs", rows}}}})
            << text({{"numArgs:0:type", 7}, {"numArgs:0:method", expectedRows[0].toObject().value("method")},
                   {"numArgs:2:threshold", expectedRows[2].toObject().value("threshold")},
                   {"numArgs:3:targetUnit", "ALL CH"}, {"numArgs:3:threshold", 2.5},
                   {"numArgs:4:type", 1}, {"numArgs:5:type", expectedRows[5].toObject().value("type")}})
            << QStringList{"math/mNumericalArgs[0]/method = 4 (not one of the calculation methods)",
                   R"(math/mNumericalArgs[2]/threshold = "x")",
                   R"(math/mNumericalArgs[3]/targetUnit = "Unit9" (no unit with channels on))"};
    }
    void pcRefusals() { refusals(QStringLiteral("pc")); }

    void serverRefusals_data()
    {
        // The same rows as for the PC, with the section names of the server. The rows added here
        // concern what only the server link has: the rule for the pre-trigger time and the display
        // section.
        unitRefusalRows();
        linkRefusalRows("unitControl", "measure", "recondInterval", "triggerControl");
        // The 20 minutes are valid, but one refused part refuses the time. They are logged with
        // that reason, so a reader of the log can tell them from the value that was wrong in
        // itself.
        QTest::newRow("pre-trigger hour -5")
            << QByteArray(R"({"triggerControl":{"preTrigHour":2,"preTrigMin":30}})")
            << QByteArray(R"({"triggerControl":{"preTrigHour":-5,"preTrigMin":20}})")
            << QByteArray(R"({"trigger.preTrigHour":2,"trigger.preTrigMin":30,
                              "file:trigger.conf:preTrigHour":2})")
            << QStringList{"triggerControl/preTrigHour = -5 (not within 0 to 2147483647)",
                   "triggerControl/preTrigMin = 20 (another part of the pre-trigger time is refused)"};
        // Not 1 day 3 s, a time nobody sent.
        QTest::newRow("pre-trigger day 1e308: the time kept whole")
            << QByteArray(R"({"triggerControl":{"preTrigMin":5,"preTrigSec":3}})")
            << QByteArray(R"({"triggerControl":{"preTrigDay":1e308,"preTrigSec":3}})")
            << QByteArray(R"({"trigger.preTrigDay":0,"trigger.preTrigMin":5,"trigger.preTrigSec":3,
                              "file:trigger.conf:preTrigMin":5})")
            << QStringList{"triggerControl/preTrigDay = 1e+308"};
        // A negative number is refused and not drawn to the nearest choice; the 1 set before would
        // otherwise become 0.
        QTest::newRow("display count -9") << QByteArray(R"({"displayArgs":{"numDisplay":1}})")
            << QByteArray(R"({"displayArgs":{"numDisplay":-9}})")
            << QByteArray(R"({"wave.numDisplayType":1,"file:wave.conf:numDisplayType":1})")
            << QStringList{"displayArgs/numDisplay = -9 (not within 0 to 2)"};
        QTest::newRow("choices no page offers")
            << QByteArray(R"({"measure":{"recondInterval":"1s"},"displayArgs":{"displayHA":1,"timeDiv":"1min"}})")
            << QByteArray(R"({"displayArgs":{"displayHA":3,"timeDiv":"7s"}})")
            << QByteArray(R"({"wave.displayAxis":1,"wave.timeDiv":"1min"})")
            << QStringList{"displayArgs/displayHA = 3 (not within 0 to 2)",
                   R"(displayArgs/timeDiv = "7s" (not one of the times per division))"};
        // The texts "false" and "2" spell valid values and are still refused, and the number 60 is
        // not taken for a time of one minute.
        QTest::newRow("display settings of the wrong type")
            << QByteArray(R"({"measure":{"recondInterval":"1s"},
                              "displayArgs":{"timeDiv":"1min","chLabel":true,"numDisplay":1}})")
            << QByteArray(R"({"displayArgs":{"timeDiv":60,"chLabel":"false","numDisplay":"2"}})")
            << QByteArray(R"({"wave.timeDiv":"1min","wave.chLabel":true,"wave.numDisplayType":1})")
            << QStringList{"displayArgs/timeDiv = 60", R"(displayArgs/chLabel = "false")",
                   R"(displayArgs/numDisplay = "2")"};
        // The pre-trigger time is set from a trigger section that is absent
        // or read, never from one of the wrong type.
        QTest::newRow("a trigger section that is no object")
            << QByteArray(R"({"triggerControl":{"preTrigMin":3,"trigSwitch":true}})")
            << QByteArray(R"({"triggerControl":[{"preTrigMin":0}],"measure":7})")
            << QByteArray(R"({"trigger.preTrigMin":3,"trigger.trigSwitch":true,
                              "file:trigger.conf:preTrigMin":3})")
            << QStringList{R"(triggerControl = [{"preTrigMin":0}] (not an object))",
                   "measure = 7 (not an object)"};
    }
    void serverRefusals() { refusals(QStringLiteral("server")); }

    // While a run is active a document changes nothing the run depends on,
    // as the pages refuse it: each such member that would change its
    // setting is logged with its key and value and the setting keeps its
    // value, in memory and in the files; the rest is applied, and the
    // instrument shows no prompt.
    void duringRun_data()
    {
        // The link is a column here, because each row has to run with the section names of its own
        // link; the loop below builds both sets from one text.
        QTest::addColumn<QString>("which");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QByteArray>("checks");
        QTest::addColumn<QStringList>("logged");
        // The expected formula type of W4 is the one it has now. The row on the wave channel has
        // no starting document, so nothing may change that type in between.
        const QJsonObject w4 = element("WaveMath", "W4");
        QVERIFY(!element("Unit1", "U1-3").isEmpty() && !w4.isEmpty());
        // The two sets of general settings differ in the interval, its label, the burn-out switch
        // and the mains frequency, and in nothing else. So the second one gives exactly four
        // refusals when it is sent during a run.
        QJsonObject general100ms = general("Unit1");
        general100ms.insert("mSampleInterval", 0.1);
        general100ms.insert("mSampleIntervalLabel", "100ms");
        general100ms.insert("mBurnOut", false);
        general100ms.insert("mFilterFrequency", 50);
        QJsonObject general500ms = general100ms;
        general500ms.insert("mSampleInterval", 0.5);
        general500ms.insert("mSampleIntervalLabel", "500ms");
        general500ms.insert("mBurnOut", true);
        general500ms.insert("mFilterFrequency", 60);
        const auto units = [](const QJsonObject &members) {
            return text({{"unitChData", members}});
        };
        for (const QString which : {"pc", "server"}) {
            const bool pc = which == QLatin1String("pc");
            const QString unitSection = pc ? "unit" : "unitControl";
            const QString record = pc ? "record" : "measure";
            const QString intervalKey = pc ? "recordInterval" : "recondInterval";
            const QByteArray w = which.toLatin1() + ": ";
            // A table with the one row of "Unit1", under the name that the link of this pass uses.
            const auto unitRow = [&](const char *interval) {
                return text({{unitSection, QJsonObject{{"allUnitData",
                    QJsonArray{QJsonObject{{"no", "Unit1"}, {"model", "M4180"},
                        {"updateVal", interval}}}}}}});
            };
            QTest::newRow(w + "update interval") << which << unitRow("1s") << unitRow("Auto")
                << QByteArray(R"({"label:1":"1s",
                                  "file:Unit1.conf:GENERAL_ARGS/mSampleIntervalLabel":"1s"})")
                << QStringList{unitSection + R"(/allUnitData Unit1 updateVal = "Auto")"};
            // The element is complete, but just two of its members would change something the run
            // depends on, and only those are logged. The many members that repeat the present
            // value pass without a message, and the new colour is taken.
            QTest::newRow(w + "input type and range; the colour taken") << which
                << units({{"Unit1", QJsonArray{element("Unit1", "U1-3",
                                         {{"inputType", 0}, {"inputVoltage_range", 100}})}}})
                << units({{"Unit1",
                       QJsonArray{element("Unit1", "U1-3",
                           {{"inputType", 1}, {"inputVoltage_range", 10}, {"color", "#0a0b0c"}})}}})
                << text({{"ch:U1-3:inputType", 0}, {"ch:U1-3:inputVoltage_range", 100},
                       {"ch:U1-3:color", "#0a0b0c"}})
                << QStringList{"unitChData/Unit1/U1-3/inputType = 1",
                       "unitChData/Unit1/U1-3/inputVoltage_range = 10"};
            // All four members are refused one by one, and the file must keep the old label and
            // frequency too: the general member would otherwise make the unit store the new ones.
            QTest::newRow(w + "sample interval, burn-out and mains frequency") << which
                << units({{"Unit1-general", general100ms}})
                << units({{"Unit1-general", general500ms}})
                << QByteArray(R"({"general:1:mSampleIntervalLabel":"100ms",
                                  "general:1:mSampleInterval":0.1,"general:1:mBurnOut":false,
                                  "general:1:mFilterFrequency":50,
                                  "file:Unit1.conf:GENERAL_ARGS/mSampleIntervalLabel":"100ms",
                                  "file:Unit1.conf:GENERAL_ARGS/mFilterFrequency":50})")
                << QStringList{R"(unitChData/Unit1-general/mSampleIntervalLabel = "500ms")",
                       "unitChData/Unit1-general/mSampleInterval = 0.5",
                       "unitChData/Unit1-general/mBurnOut = true",
                       "unitChData/Unit1-general/mFilterFrequency = 60"};
            // The conditions and the timing are read sample by sample.
            const QString trigger = pc ? "trigger" : "triggerControl";
            // The switch and the pre-trigger time are fixed for the length of a run, while timing
            // and start condition may change. The document mixes both kinds, and each must go its
            // own way.
            QTest::newRow(w + "trigger switch and pre-trigger time; timing and conditions taken")
                << which
                << text({{trigger, QJsonObject{{"trigSwitch", false}, {"trigTiming", 0},
                                       {"preTrigSec", 5}, {"startConditon", 0}}}})
                << text({{trigger, QJsonObject{{"trigSwitch", true}, {"trigTiming", 2},
                                       {"preTrigSec", 9}, {"startConditon", 1}}}})
                << QByteArray(R"({"trigger.trigSwitch":false,"trigger.preTrigSec":5,
                                  "trigger.trigTiming":2,"trigger.startConditon":1,
                                  "file:trigger.conf:trigSwitch":false,
                                  "file:trigger.conf:preTrigSec":5})")
                << QStringList{trigger + "/trigSwitch = true", trigger + "/preTrigSec = 9"};
            // The scale of a wave channel only affects how it is shown, so 55 is taken; the
            // formula would change the results of the run.
            QTest::newRow(w + "a wave channel's calculation; its scale taken") << which
                << QByteArray()
                << units({{"WaveMath",
                       QJsonArray{element("WaveMath", "W4", {{"formulaType", 2}, {"upper", 55}})}}})
                << text({{"ch:W4:formulaType", w4.value("formulaType")}, {"ch:W4:upper", 55}})
                << QStringList{"unitChData/WaveMath/W4/formulaType = 2"};
            // "recordTimeMin" is sent as 0, which it already is, so it must not be logged: a
            // member is refused only if it would change its setting. Repetition is the one new
            // value that is taken.
            QTest::newRow(w + "record interval, type and time; repetition taken") << which
                << text({{record, QJsonObject{{intervalKey, "1s"}, {"recordType", 1},
                                      {"recordTimeMin", 0}, {"recordTimeSec", 10},
                                      {"repetitiveRecord", false}}}})
                << text({{record, QJsonObject{{intervalKey, "5s"}, {"recordType", 0},
                                      {"recordTimeSec", 30}, {"recordTimeMin", 0},
                                      {"repetitiveRecord", true}}}})
                << QByteArray(R"({"measure.recordInterval":"1s","measure.recordType":1,
                                  "measure.recordTimeSec":10,"measure.repetitiveRecord":true,
                                  "file:measure.conf:recordInterval":"1s"})")
                << QStringList{record + '/' + intervalKey + R"( = "5s")", record + "/recordType = 0",
                       record + "/recordTimeSec = 30"};
        }
    }
    void duringRun()
    {
        QFETCH(QString, which);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, doc);
        QFETCH(QByteArray, checks);
        QFETCH(QStringList, logged);
        if (!before.isEmpty())
            QVERIFY(apply(which, before));
        // The hub's run-state fan-out, as at the start of a run.
        c().channel.setTestState(true);
        // The run state is set after the starting values, which would otherwise be refused
        // themselves. The channel control and the measure model each keep the state for the
        // members they guard, so both have to be told.
        c().measure.mMeasureModel.setTestState(true);
        MessageWin::getInstance()->setIsShow(true);
        // A prompt left open by an earlier test would spoil the check at the end, which wants none
        // to be visible.
        PromptWin::instance()->hide();
        // The guard also runs when a check fails and leaves the function early; without it the
        // later rows and tests would find an active run and have their documents refused.
        auto end = qScopeGuard([this] {
            MessageWin::getInstance()->setIsShow(false);
            c().channel.setTestState(false);
            c().measure.mMeasureModel.setTestState(false);
        });
        LogCapture log;
        QVERIFY(apply(which, doc));
        checkAll(checks);
        for (const QString &line : logged)
            QVERIFY2(log.count(line) == 1, qPrintable(line + " | " + log.warnings().join(" | ")));
        // The number of refusals must equal the number of lines listed, so a row also fails if a
        // member is refused that should have been taken or left unmentioned.
        QCOMPARE(log.count("a run is active"), logged.size());
        QVERIFY(!PromptWin::instance()->isVisible());
    }

    // Every number of a channel's trigger and alarm settings, through both
    // links: -1, 99, 1e9, 2.5 and the field's own limits (for a level, those
    // of the channel's range), each sent to a channel of its own (a row
    // sends a field of all eight alarm numbers). A value the field takes is
    // stored as sent; any other is refused with its key, value and why, and
    // the channel keeps its value.
    void elementNumbers_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("level");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        // Gives the key of one field for all eight alarms: alarms("Type") gives "alarm1Type" to
        // "alarm8Type".
        const auto alarms = [](const char *field) {
            QStringList keys;
            for (int n = 1; n <= 8; ++n)
                keys << QStringLiteral("alarm%1%2").arg(n).arg(QLatin1String(field));
            return keys;
        };
        // One row of the table. For a level the two limits are 0 and not used; the test reads the
        // limits of the channel instead, since they depend on its range.
        struct Field
        {
            QStringList keys;
            bool level;
            int low;
            int high;
        };
        // The list comes to 24 entries, and each is run through both links, which makes 48 rows
        // named after the link and the first key, such as "pc alarm1Type".
        QList<Field> fields;
        for (const char *key : {"startType", "startSlop", "startState", "stopType", "stopSlop",
                 "stopState"})
            fields << Field{{key}, false, 0, 1};
        fields << Field{{"logicStart"}, false, 0, 2} << Field{{"logicStop"}, false, 0, 2};
        for (const char *key : {"startLevel", "startUpper", "startLower", "stopLevel", "stopUpper",
                 "stopLower"})
            fields << Field{{key}, true, 0, 0};
        fields << Field{alarms("Type"), false, 0, 3} << Field{alarms("Slope"), false, 0, 1}
               << Field{alarms("State"), false, 0, 1} << Field{alarms("Logic"), false, 0, 2}
               << Field{alarms("TimeHour"), false, 0, 99} << Field{alarms("TimeMin"), false, 0, 59}
               << Field{alarms("TimeSec"), false, 0, 59} << Field{alarms("Level"), true, 0, 0}
               << Field{alarms("Upper"), true, 0, 0} << Field{alarms("Lower"), true, 0, 0};
        for (const char *which : {"pc", "server"})
            for (const Field &f : qAsConst(fields))
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(which, f.keys.first())))
                    << which << f.keys << f.level << f.low << f.high;
    }
    void elementNumbers()
    {
        QFETCH(QString, which);
        QFETCH(QStringList, keys);
        QFETCH(bool, level);
        QFETCH(int, low);
        QFETCH(int, high);
        // Slope-alarm times are written as set at a record interval of 1 s.
        c().measure.setRecordInterval(QStringLiteral("1s"));
        // Checked because a setter may refuse; the alarm times below would then be compared at
        // another interval.
        QCOMPARE(c().measure.getRecordInterval(), QStringLiteral("1s"));
        // All keys of a row belong to the same store, so the first one tells whether the alarm or
        // the trigger settings are read and written.
        const bool alarm = keys.first().startsWith(QLatin1String("alarm"));
        const auto probe = [&](const QString &ch, const QString &key) {
            return observe((alarm ? QStringLiteral("alarm:") : QStringLiteral("trig:")) + ch + ':' + key)
                .toDouble();
        };
        // One channel for each of the six values tried below; the two lists must keep the same
        // length.
        const QStringList channels = {"U1-2", "U1-3", "U1-4", "U1-5", "U1-6", "U1-7"};
        const QSharedPointer<UnitBase> unit = mRig->unit(1);
        QVERIFY(unit);

        // Each channel: the value it is sent, its value before, and whether
        // the value fits.
        QList<double> values;
        QList<double> olds;
        QList<bool> fitting;
        QJsonArray sent;
        for (int i = 0; i < channels.size(); ++i) {
            const QString &ch = channels.at(i);
            // Both are copies. Changes take effect only through the two setters at the end of the
            // loop body.
            QJsonObject trig = unit->setupData(ch);
            QJsonObject alarmArgs = unit->alarmSetupData(ch);
            double lo = low;
            double hi = high;
            if (level) {
                // The limits stand in the trigger settings, but hold for the alarm levels of the
                // channel as well.
                lo = trig.value("lowerLimit").toDouble();
                hi = trig.value("upperLimit").toDouble();
                QVERIFY(hi > lo);
            }
            // For minutes, with limits 0 and 59, the values are -1, 99, 1e9, 2.5, 0 and 59, and
            // only the last two fit. For hours, with 99 as the upper limit, the second value fits
            // too.
            const double tried[] = {-1, 99, 1e9, 2.5, lo, hi};
            const double v = tried[i];
            // The old value is a limit other than the value sent, so that it is valid itself and a
            // value that is stored can be told from one that is kept. For minutes it is 59, except
            // for the last channel, which is sent 59 and starts from 0.
            const double old = v == hi ? lo : hi;
            values << v;
            olds << old;
            // A level may have a fraction, so 2.5 fits if it lies within the range; the other
            // fields take whole numbers only.
            fitting << (v >= lo && v <= hi && (level || std::trunc(v) == v));
            QJsonObject element{{"chName", ch}};
            for (const QString &key : keys) {
                // An alarm's time of 1 h 2 min 3 s around the part tried.
                const QString number = key.left(6);
                // The three parts are set before the old value of the key under test, which
                // therefore wins where the key is one of these parts. "alarm3TimeMin" gives
                // "alarm3" as the start of the names.
                alarmArgs.insert(number + "TimeHour", 1);
                alarmArgs.insert(number + "TimeMin", 2);
                alarmArgs.insert(number + "TimeSec", 3);
                (alarm ? alarmArgs : trig).insert(key, old);
                element.insert(key, v);
            }
            // The starting values go straight into the unit and not through a document, so they do
            // not rest on the code under test. The loop that follows makes sure they were stored
            // as given.
            unit->setSetupData(ch, trig);
            unit->setAlarmSetupData(ch, alarmArgs);
            for (const QString &key : keys)
                QCOMPARE(probe(ch, key), old);
            sent.append(element);
        }

        LogCapture log;
        QVERIFY(apply(which, text({{"unitChData", QJsonObject{{"Unit1", sent}}}})));
        for (int i = 0; i < channels.size(); ++i) {
            const QString &ch = channels.at(i);
            // A value that fits is expected as sent and any other leaves the old one, so no value
            // may be moved to the nearest limit.
            const double expected = fitting.at(i) ? values.at(i) : olds.at(i);
            for (const QString &key : keys) {
                const double stored = probe(ch, key);
                // The tolerance grows with the value: it is 1e-9 for anything up to 1 and 1 for a
                // level of 1e9. It allows for the conversion of levels between units.
                QVERIFY2(qAbs(stored - expected) <= 1e-9 * qMax(1.0, qAbs(expected)),
                    qPrintable(QStringLiteral("%1 %2 sent %3: %4, expected %5")
                                   .arg(ch, key).arg(values.at(i)).arg(stored).arg(expected)));
                // Key, value and why.
                const QString line = QStringLiteral("unitChData/Unit1/%1/%2 = %3 (")
                                         .arg(ch, key, ChannelJson::valueText(values.at(i)));
                // The open bracket at the end of the line demands that a reason follows the value.
                // The value is written by the same function that the program offers for it, so
                // that 1e9 is spelt alike on both sides.
                QVERIFY2(log.count(line) == (fitting.at(i) ? 0 : 1),
                    qPrintable(line + " | " + log.warnings().join(" | ")));
            }
            // A channel whose value fits must not appear in the log under any key, not even one
            // that the row does not name.
            if (fitting.at(i))
                QCOMPARE(log.count(QStringLiteral("unitChData/Unit1/%1/").arg(ch)), 0);
        }
        // Each element sends only one part of an alarm's time, so no part may be refused on
        // account of another.
        QCOMPARE(log.count("another part of the alarm's time is refused"), 0);
    }

    // A range a peer sets brings the decimals and units the channel page
    // sets with it (and the levels follow in those units); a decimals or
    // units value the element changes itself is kept. U1-3 starts each row
    // on the 100 V range.
    void rangeSetsUnitsAndDecimals_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QJsonObject>("sent");
        QTest::addColumn<QByteArray>("checks");
        // The upper limit is one and a half times the range in the units shown: 150 for 100 mV,
        // 1.5 for 1 V and 150 for the 100 V at the start. The limit alone would not tell 100 mV
        // from 100 V, so the units are checked with it.
        QTest::newRow("pc 100mV") << "pc" << QJsonObject{{"inputVoltage_range", 0.1}}
            << QByteArray(R"({"ch:U1-3:inputVoltage_units":"mV","ch:U1-3:inputVoltage_decimalsPlace":1,
                              "trig:U1-3:upperLimit":150,"trig:U1-3:lowerLimit":-150})");
        QTest::newRow("server 100mV") << "server" << QJsonObject{{"inputVoltage_range", 0.1}}
            << QByteArray(R"({"ch:U1-3:inputVoltage_units":"mV","ch:U1-3:inputVoltage_decimalsPlace":1,
                              "trig:U1-3:upperLimit":150})");
        QTest::newRow("pc 10mV") << "pc" << QJsonObject{{"inputVoltage_range", 0.01}}
            << QByteArray(R"({"ch:U1-3:inputVoltage_units":"mV","ch:U1-3:inputVoltage_decimalsPlace":2})");
        QTest::newRow("server 1V") << "server" << QJsonObject{{"inputVoltage_range", 1}}
            << QByteArray(R"({"ch:U1-3:inputVoltage_units":"V","ch:U1-3:inputVoltage_decimalsPlace":3,
                              "trig:U1-3:upperLimit":1.5})");
        // The value 0 stands for the range from 1 V to 5 V, so it must be treated as a choice like
        // the others and not as a missing range.
        QTest::newRow("pc 1-5V") << "pc" << QJsonObject{{"inputVoltage_range", 0}}
            << QByteArray(R"({"ch:U1-3:inputVoltage_units":"V","ch:U1-3:inputVoltage_decimalsPlace":2})");
        QTest::newRow("server thermocouple 2000°C with its type") << "server"
            << QJsonObject{{"inputType", 1}, {"inputTc_range", 2000}}
            << QByteArray(R"({"ch:U1-3:inputTc_units":"°C","ch:U1-3:inputTc_decimalsPlace":0})");
        // The 3 differs from the 1 the channel has, so it counts as a change made by the peer and
        // is kept; the units were not sent and follow the range.
        QTest::newRow("pc decimals sent with the range kept") << "pc"
            << QJsonObject{{"inputVoltage_range", 0.1}, {"inputVoltage_decimalsPlace", 3}}
            << QByteArray(R"({"ch:U1-3:inputVoltage_units":"mV","ch:U1-3:inputVoltage_decimalsPlace":3})");
        // "V" and 1 are what the channel already has, so they count as unchanged values that came
        // along with the element. The range therefore decides, and gives "mV" and 2.
        QTest::newRow("server units sent with the range kept") << "server"
            << QJsonObject{{"inputVoltage_range", 0.02}, {"inputVoltage_units", "V"},
                   {"inputVoltage_decimalsPlace", 1}}
            << QByteArray(R"({"ch:U1-3:inputVoltage_units":"mV","ch:U1-3:inputVoltage_decimalsPlace":2})");
        // "uV" differs from the present "V", so it stays, while the decimals that were not sent
        // follow the range and become 2.
        QTest::newRow("pc units changed with the range kept") << "pc"
            << QJsonObject{{"inputVoltage_range", 0.02}, {"inputVoltage_units", "uV"}}
            << QByteArray(R"({"ch:U1-3:inputVoltage_units":"uV","ch:U1-3:inputVoltage_decimalsPlace":2})");
    }
    void rangeSetsUnitsAndDecimals()
    {
        QFETCH(QString, which);
        QFETCH(QJsonObject, sent);
        QFETCH(QByteArray, checks);
        // The element holds the name and the keys given and nothing else, so it is plain which
        // members the peer has changed.
        const auto document = [](const QJsonObject &keys) {
            QJsonObject element{{"chName", "U1-3"}};
            for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
                element.insert(it.key(), it.value());
            return text({{"unitChData", QJsonObject{{"Unit1", QJsonArray{element}}}}});
        };
        // As the channel page leaves a voltage channel on 100 V.
        const QByteArray start = document({{"inputType", 0}, {"inputVoltage_range", 100},
            {"inputVoltage_units", "V"}, {"inputVoltage_decimalsPlace", 1}, {"inputTc_range", 100},
            {"inputTc_decimalsPlace", 1}});
        QVERIFY(apply(which, start));
        // Proves that the start was reached. Several rows expect values that differ from it in one
        // point only, and they would mean little from another start.
        checkAll(R"({"ch:U1-3:inputVoltage_units":"V","ch:U1-3:inputVoltage_decimalsPlace":1,
                     "trig:U1-3:upperLimit":150})");
        // Puts the channel back to 100 V however the row ends, so a row that fails does not
        // disturb the next one or a later test.
        const auto restore = qScopeGuard([&] { apply(which, start); });
        QVERIFY(apply(which, document(sent)));
        checkAll(checks);
    }

    // Text no link should deliver. A text that is no JSON object, or is
    // longer than the links accept, applies nothing (the server's
    // pre-trigger time stays); of the rest, what is of the wrong type is
    // refused.
    // Every text ends in one channel-screen step and one end.
    void hostile_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("checks");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("times");
        // These are the values that hostile() sets ahead of each text: 6 s before the trigger and
        // 3 days of recording.
        const QByteArray untouched = R"({"trigger.preTrigSec":6,"measure.recordTimeDay":3})";
        for (const QString &which : {"pc", "server"}) {
            const QByteArray w = which.toLatin1() + ": ";
            QTest::newRow(w + "empty") << which << QByteArray("") << untouched << "refused" << 1;
            QTest::newRow(w + "cut off") << which << QByteArray("{") << untouched << "refused" << 1;
            QTest::newRow(w + "array") << which << QByteArray("[1]") << untouched << "refused" << 1;
            // The text carries a new day count under the section names of both links, so it would
            // show on either if it were applied. The filler alone has 4 MiB, which puts the whole
            // above the length the links accept.
            const QByteArray huge = text({{"measure", QJsonObject{{"recordTimeDay", 9}}},
                {"record", QJsonObject{{"recordTimeDay", 9}}},
                {"x", QString(4 * 1024 * 1024, QLatin1Char('a'))}});
            QTest::newRow(w + "longer than the links take")
                << which << huge << untouched << "refused" << 1;
            // The object is still open where the zero byte stands, so what comes before it is no
            // complete JSON text and nothing may be applied.
            QTest::newRow(w + "a NUL inside a member")
                << which << (QByteArray(R"({"record":{"recordTimeDay":8)") + '\0' + "}}") << untouched
                << "refused" << 1;
            // Qt's parser would keep the last and leak the first.
            QTest::newRow(w + "a key repeated at the top")
                << which
                << QByteArray(R"({"record":{"recordTimeDay":9},"measure":{"recordTimeDay":9},
                                  "GS":{"":2},"GS":1})")
                << untouched << "is repeated within one object" << 1;
            // The repeated key stands inside nested lists and objects, with other keys between its
            // two places; a check of the top level alone would let it pass. The message has to
            // name the key.
            QTest::newRow(w + "a key repeated deep down")
                << which
                << QByteArray(R"({"record":{"recordTimeDay":9},"measure":{"recordTimeDay":9},
                                  "x":[{"a":[{"b":1,"c":{},"b":{"d":2}}]}]})")
                << untouched << R"(the key "b" is repeated)" << 1;
            QTest::newRow(w + "a lone surrogate") << which
                << QByteArray(R"({"record":{"recordTimeDay":9},"measure":{"recordTimeDay":9},
                                  "s":"\ud800","GS":{"":2},"GS":1})")
                << untouched << "refused" << 1;
        }
        // Here the object is complete before the zero byte, so it is applied, and the broken rest
        // behind it is not read. This is the counterpart of the rows where the zero byte cuts an
        // object in two.
        QTest::newRow("text after a NUL is not read")
            << "pc" << (QByteArray(R"({"record":{"recordTimeDay":5}})") + '\0' + R"({"x":)")
            << QByteArray(R"({"measure.recordTimeDay":5})") << "refused" << 0;
        // The six lists refused are the unit rows, the channels of "Unit1", "gChOpens",
        // "alarmCond", "alarm1To8" and "mNumericalArgs". "Unit1-general" does not count among
        // them, since it should be an object, nor do the single values.
        QTest::newRow("wrong types")
            << "pc"
            << QByteArray(R"({"unit":{"allUnitData":{"no":"Unit1"}},
                 "record":{"recordTimeDay":[1],"repetitiveRecord":"true","recordTimeHour":{}},
                 "unitChData":{"Unit1":"U1-1","Unit1-general":[1],"gChOpens":"U1-1"},
                 "trigger":{"trigSwitch":{},"preTrigSec":"six"},
                 "alarm":{"alarmCond":"1","alarm1To8":7},"math":{"mNumericalArgs":{}}})")
            << QByteArray(R"({"measure.recordTimeDay":3,"trigger.preTrigSec":6})")
            << "(not a list)" << 6;
        QJsonArray rows;
        for (int i = 0; i < 100000; ++i)
            rows.append(QJsonObject{{"no", "U9"}}); // small: within the size limit
        // Each row read gives one message, because "U9" matches no unit row. Eleven messages for
        // 100 000 rows show that the length of the list does not decide how much work is done.
        QTest::newRow("100 000 unit rows: the table's eleven read")
            << "server" << text({{"unitControl", QJsonObject{{"allUnitData", rows}}}})
            << QByteArray(R"({"measure.recordTimeDay":3})")
            << "onUpdateValChange: no unit row" << 11;
        QJsonArray repeated;
        // Small repeats, so that the text stays within the size limit.
        const QJsonObject first{{"chName", "U1-6"}, {"color", "#111111"}};
        for (int i = 0; i < 9999; ++i)
            repeated.append(first);
        // Only the last element is complete and has the other colour, so the result tells which of
        // the 10 000 was applied. The 9999 before it are reported in one line and not one by one.
        repeated.append(element("Unit1", "U1-6", {{"color", "#222222"}}));
        QTest::newRow("one channel 10 000 times: applied once, the last")
            << "pc" << text({{"unitChData", QJsonObject{{"Unit1", repeated}}}})
            << text({{"ch:U1-6:color", "#222222"}}) << "last taken: 9999" << 1;
    }
    void hostile()
    {
        QFETCH(QString, which);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, checks);
        QFETCH(QString, logged);
        QFETCH(int, times);
        c().trigger.setPreTrigMaxTime({1, 0, 0, 0});
        // Sets what the column "untouched" expects. The pre-trigger time is not 0, so that a
        // refused server text treated as an empty document would be noticed. The PC document that
        // follows leaves it alone, having no trigger section.
        QVERIFY(apply("server", R"({"triggerControl":{"preTrigSec":6}})"));
        QVERIFY(apply("pc", R"({"record":{"recordTimeDay":3}})"));
        SettingsApply *u = applier(which);
        // apply() has a spy of its own that is gone when it returns. This one lives on through the
        // pause, so a second end or screen step that comes late is still counted.
        QSignalSpy end(u, &SettingsApply::sigArgsSetEnd);
        QSignalSpy screenStep(&c().channel, &ChannelControl::sigChPanelClose);
        LogCapture log;
        QVERIFY(apply(which, input));
        QTest::qWait(100); // nothing more follows
        QCOMPARE(end.count(), 1);
        QCOMPARE(screenStep.count(), 1);
        checkAll(checks);
        // Zero is a valid number here: the row on the text after a NUL demands that nothing is
        // refused.
        QCOMPARE(log.count(logged), times);
    }

    // Documents that repeat a key, sent again and again, leave the heap as
    // it was: they are refused before anything holds their values.
    void repeatedKeysDoNotGrowTheHeap_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("pc") << "pc";
        QTest::newRow("server") << "server";
    }
    void repeatedKeysDoNotGrowTheHeap()
    {
        QFETCH(QString, which);
        // The text begins with a valid setting of 2 days, which serves as a sign: it would show if
        // the document were applied in spite of the repeated key.
        QByteArray doc = R"({"record":{"recordTimeDay":2},)";
        // Each repeat has 12 bytes, which makes a text of about 720 000 bytes with 60 000 small
        // objects under one key. Building a document from it would hold many objects of which one
        // at most could be reached.
        for (int i = 0; i < 60000; ++i)
            doc += R"("GS":{"":2},)";
        doc += R"("GS":1})";
        // The first applies make what stays for good (log files, windows).
        for (int i = 0; i < 2; ++i)
            QVERIFY(apply(which, doc));
        // Measured after the two warm-up rounds, so that what is allocated once and kept does not
        // count as growth.
        const qint64 before = heapInUse();
        const int sends = 10;
        for (int i = 0; i < sends; ++i)
            QVERIFY(apply(which, doc));
        // The bound below is four times the text for all ten documents together, so even a loss of
        // half a text with each one would exceed it.
        const qint64 growth = heapInUse() - before;
        qInfo("heap after %d documents of %d bytes: %+lld bytes", sends, doc.size(), growth);
        // Kept values would be about twelve times the text per document;
        // the copy of the last text that the link's thread held may not be
        // freed yet.
        QVERIFY2(growth < 4 * qint64(doc.size()), qPrintable(QString::number(growth)));
        QVERIFY(c().measure.getRecordTimeDay() != 2);
    }

    // Texts from pool threads while the GUI thread applies, its busy window
    // runs nested event loops and prompt 53 is open: every apply on the GUI
    // thread, one at a time, one end per text.
    void fromPoolThreadsWhileApplying()
    {
        // More than 100 channels: two more cards beside "Unit1".
        for (quint16 slot : {2, 3}) {
            // When all tests run, prompts_data has already added these units; when this test is
            // run by itself, they are still missing. The check avoids registering them twice.
            if (!mRig->unit(slot))
                mRig->registry().onUnitConnChange(slot, 0, true);
        }
        QJsonArray all;
        for (const QString &ch : channelsSnapshot().keys())
            all.append(ch);
        QVERIFY(apply("pc", text({{"record", QJsonObject{{"recordInterval", "50ms"}}},
                                {"unitChData", QJsonObject{{"gChOpens", all}}}})));
        QVERIFY(gChOpens.size() > 100);
        MessageWin::getInstance()->setIsShow(true);
        ModalAnswerer answer(QString(), 60000);
        QVERIFY(apply("pc", R"({"record":{"recordInterval":"10ms"}})"));
        // The prompt has to be open still when the texts are sent, since the test is about an
        // apply that starts while a dialog runs its own event loop.
        QVERIFY(QApplication::activeModalWidget());

        // The channel-screen step logs its start before its busy window's
        // nested event loop; an apply started inside another would show
        // as two starts in a row.
        bool offThread = false;
        // Writes both signals into the log, where they line up with the message of the screen
        // step. With a direct connection the lambda runs in the thread that emits, so the current
        // thread is the one the apply ran on; a queued connection would hide that.
        const auto note = [&offThread](const char *what) {
            offThread = offThread || QThread::currentThread() != qApp->thread();
            qInfo("codec test: %s", what);
        };
        // The context of both connections. It is declared after what the lambdas refer to and so
        // is destroyed first, which cuts the connections before those variables are gone, even on
        // an early return.
        QObject guard;
        connect(&c().channel, &ChannelControl::sigChPanelClose, &guard, [&] { note("step"); },
            Qt::DirectConnection);
        connect(mRig->pcUnpack(), &SettingsApply::sigArgsSetEnd, &guard, [&] { note("end"); },
            Qt::DirectConnection);
        LogCapture log;
        DataUnpack *u = mRig->pcUnpack();
        const int texts = 6;
        QList<QFuture<void>> senders;
        // Each text has a different number of seconds, so that none could be skipped for being
        // equal to the one before.
        for (int i = 1; i <= texts; ++i) {
            const QString doc = QStringLiteral(R"({"record":{"recordTimeSec":%1}})").arg(i);
            senders << QtConcurrent::run([u, doc] { u->unpackData(doc); });
        }
        // Makes sure that all six texts are handed over before the wait below starts to count the
        // ends.
        for (QFuture<void> &f : senders)
            f.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(log.count("codec test: end"), texts, 60000);
        QTest::qWait(100);
        MessageWin::getInstance()->setIsShow(false);
        QVERIFY(!offThread);
        QStringList events;
        for (const QString &m : log.messages(QtInfoMsg)) {
            // The message with which the screen step reports its start. It is matched word for
            // word, so a change of that log text in the program has to be followed here.
            if (m == QLatin1String("initUI false false"))
                events << "start";
            else if (m.startsWith(QLatin1String("codec test: ")))
                events << m.mid(12);
        }
        // Six times start, step, end. An apply that began inside another one would give two starts
        // in a row, and a text without its own end would break the pattern as well.
        QStringList oneAtATime;
        for (int i = 0; i < texts; ++i)
            oneAtATime << "start" << "step" << "end";
        QCOMPARE(events, oneAtATime);
        // The prompt stayed open through all six applies and must still close in the ordinary way,
        // with its own text.
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 60000);
        QVERIFY(answer.shownText().contains(promptText("Record interval cannot be set! ")));
    }

    // A settings document as large as a fully equipped instrument's
    // snapshot (eleven units, 368 channels) is within what the links take
    // and is applied whole.
    void fullSizeDocument()
    {
        for (quint16 slot = 2; slot <= 4; ++slot)
            mRig->registry().onUnitConnChange(slot, 0, true);
        // Three units of the first kind and seven of the second are added to the real "Unit1",
        // which makes eleven. Some may be registered already by earlier tests.
        for (quint16 id = 5; id <= 11; ++id)
            mRig->registry().onUnitConnChange(id, 1, true);
        QJsonArray all;
        for (const QString &ch : channelsSnapshot().keys())
            all.append(ch);
        // A fixed number, so that a unit which failed to register is found here and not as a
        // smaller document that passes without notice.
        QCOMPARE(all.size(), 368);
        QVERIFY(apply("server", text({{"unitChData", QJsonObject{{"gChOpens", all}}}})));
        QJsonObject doc = mRig->serverPack()->getAllArgs();
        QJsonObject units = doc.value("unitChData").toObject();
        // The change is made in the last channel of "Remote7", so that an apply that stopped
        // partway or a text that was cut would miss it.
        QJsonArray remote7 = units.value("Remote7").toArray();
        QJsonObject last = remote7.last().toObject();
        last.insert("color", "#0a0b0c");
        // Qt's JSON classes hand out copies, so the changed channel is put back step by step: into
        // the list, the list into the units, and the units into the document.
        remote7[remote7.size() - 1] = last;
        units.insert("Remote7", remote7);
        doc.insert("unitChData", units);
        const QByteArray json = text(doc);
        qInfo("settings document of a fully equipped instrument: %d bytes", json.size());
        LogCapture log;
        QVERIFY(apply("server", json));
        // The instrument's own snapshot holds only values that it offers itself, so not one of
        // them may be refused on the way back.
        QCOMPARE(log.count("refused"), 0);
        QCOMPARE(observe("ch:R7-30:color"), QJsonValue("#0a0b0c"));
        // The snapshot contains the general members of the units, so the channel's colour must be
        // in the file as well as in memory.
        QCOMPARE(observe("file:Remote7.conf:R7-30_CH_ARGS/color"), QJsonValue("#0a0b0c"));
    }
};

// With the widgets module in use, this creates a QApplication, which the dialogs need. The class
// with Q_OBJECT is defined in this source file and not in a header, so the generated code has to
// be included below it.
QTEST_MAIN(TestAppliers)
#include "tst_appliers.moc"
