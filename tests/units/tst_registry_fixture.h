/*
 * Builds a hub on its test root, puts a ChannelModel on top and connects lambdas to the model's
 * signals, each appending one text line to `events`. The constructor's order matters: the prepared
 * files come first, then the hub, then the model, then the connections. A test drives `model`,
 * reads the recorded lines with take(), and inspects units, channels or the settings files under
 * the application folder's config directory. snapshot() and writeConfig() are static, so they also
 * serve code that has no Registry yet, such as a `prepare` function.
 */
#pragma once

// A channel registry on a fresh test root, with every signal it emits
// written down in order as one line of text.

#include "Globals.h"
#include "base/UnitBase.h"
#include "model/ChannelModel.h"
#include "protocol/WirelessUnitConn.h"

#include "HubFixture.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <memory>

namespace registrytest {

class Registry
{
public:
    // `prepare` writes what the test root must hold before the hub and the
    // registry read it.
    explicit Registry(const std::function<void(TestRoot &)> &prepare = {})
    {
        // The wireless link's server stays on loopback, on a free port.
        WirelessUnitConn::setDefaultServer(QHostAddress::LocalHost, 0);
        if (prepare)
            prepare(mHub.root());
        mHub.hub();
        mAppDir = mHub.root().appDir();
        model.reset(new ChannelModel);
        // Connecting comes last, so signals emitted while the model is being constructed do not
        // appear in `events`.
        record();
    }

    // Members are destroyed in reverse order of declaration and mHub is declared after `model`, so
    // without this explicit reset the hub would go first.
    ~Registry()
    {
        // The registry goes before the hub that knows it.
        model.reset();
    }

    TestRoot &root() { return mHub.root(); }
    QString configPath(const QString &file) const
    {
        return mAppDir + QStringLiteral("/config/") + file;
    }
    QByteArray configBytes(const QString &file) const
    {
        // A file that cannot be opened reads as empty bytes, and config() then gives an empty
        // object; configExists() tells a missing file from an empty one.
        QFile f(configPath(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QJsonObject config(const QString &file) const
    {
        return QJsonDocument::fromJson(configBytes(file)).object();
    }
    bool configExists(const QString &file) const { return QFile::exists(configPath(file)); }
    bool removeConfig(const QString &file) const { return QFile::remove(configPath(file)); }

    // The events since the last call.
    QStringList take()
    {
        const QStringList taken = events;
        events.clear();
        return taken;
    }

    QSharedPointer<UnitBase> unit(quint16 id) { return model->modualMessage(id); }
    ChMessage *channel(quint16 id, const QString &chName)
    {
        const QSharedPointer<UnitBase> u = unit(id);
        // The raw pointer does not keep the unit alive once `u` goes out of scope, so use it
        // before the unit is disconnected.
        return u ? u->channelMessage(chName) : nullptr;
    }

    // Everything a unit holds in its settings, as its settings file would.
    static QJsonObject snapshot(UnitBase &unit)
    {
        QJsonObject all;
        // Each channel fills three keys, for example "U1-1", "U1-1_trig" and "U1-1_alarm".
        // alarmSetupData() can round the stored alarm times, so taking a snapshot may change the
        // unit.
        for (const QString &name : unit.channelName()) {
            all.insert(name, unit.saveArgs(name));
            all.insert(name + "_trig", unit.setupData(name));
            all.insert(name + "_alarm", unit.alarmSetupData(name));
        }
        all.insert("general", unit.saveGeneralArgs());
        all.insert("mask", double(unit.mChSwitchMask));
        all.insert("open", unit.mOpenChCount);
        return all;
    }

    // Writes a settings file of the application folder, as an earlier run
    // left it (for `prepare`).
    static void writeConfig(TestRoot &root, const QString &file, const QJsonObject &obj)
    {
        QDir().mkpath(root.appDir() + QStringLiteral("/config"));
        QFile f(root.appDir() + QStringLiteral("/config/") + file);
        // A failed QVERIFY returns from this helper only; the calling test is marked as failed but
        // runs on.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(obj).toJson());
    }

    std::unique_ptr<ChannelModel> model;
    QStringList events;

private:
    // Ten significant digits hide binary noise: 0.1 + 0.2 is written as "0.3", and 5.0 as "5".
    static QString num(double v) { return QString::number(v, 'g', 10); }

    void record()
    {
        ChannelModel *m = model.get();
        // The connections have no context object, so the lambdas run directly in the emitting
        // thread. `events` has no lock, so the signals must come from the thread that calls
        // take().
        auto add = [this](const QString &line) { events << line; };
        // Only the channel name of the row is kept, so a test cannot see from the event which
        // value changed.
        QObject::connect(m, &ChannelModel::sigOnlyInputData,
            [add](const QJsonObject &row) { add("input " + row.value("chName").toString()); });
        QObject::connect(m, &ChannelModel::sigOnlyDisplayData,
            [add](const QJsonObject &row) { add("display " + row.value("chName").toString()); });
        // A bool passed to arg() prints as 1 or 0, so switching a channel on reads "switch U1-1
        // 1".
        QObject::connect(m, &ChannelModel::sigSwitchChName,
            [add](const QString &ch, bool on) { add(QString("switch %1 %2").arg(ch).arg(on)); });
        QObject::connect(
            m, &ChannelModel::sigYRange, [add](const QString &ch, double lower, double upper) {
                // The form of arg() with several strings replaces all places in one pass, so a
                // percent sign in a name is not taken for a placeholder.
                add(QString("yRange %1 %2 %3").arg(ch, num(lower), num(upper)));
            });
        QObject::connect(m, &ChannelModel::sigChColor, [add](const QString &ch, const QColor &c) {
            add(QString("color %1 %2").arg(ch, c.name()));
        });
        QObject::connect(m, &ChannelModel::sigUnitNumChange,
            [add](const QStringList &units, const QString &name) {
                add(QString("units [%1] %2").arg(units.join(','), name));
            });
        // A bool inside the QVariant prints as "true" or "false" here, unlike the 1 and 0 of the
        // other lines.
        QObject::connect(m, &ChannelModel::sigInitWaveOperChSwitch,
            [add](const QString &ch, const QString &label, const QVariant &v) {
                add(QString("waveSwitch %1 %2 %3").arg(ch, label, v.toString()));
            });
        QObject::connect(m, &ChannelModel::sigListBurnOut,
            [add](quint16 id) { add(QString("listBurnOut %1").arg(id)); });
        QObject::connect(m, &ChannelModel::sigBurnOutChange,
            [add](quint16 id, bool on) { add(QString("burnOut %1 %2").arg(id).arg(on)); });
        QObject::connect(m, &ChannelModel::sigUnitChange,
            [add](const QString &name, bool on) { add(QString("unit %1 %2").arg(name).arg(on)); });
        QObject::connect(m, &ChannelModel::sigAddRemote, [add](const QJsonObject &obj, bool isNew) {
            add(QString("addRemote %1 %2").arg(obj.value("no").toString()).arg(isNew));
        });
        QObject::connect(m, &ChannelModel::sigUnitSampleLabel,
            [add](int id) { add(QString("sampleLabel %1").arg(id)); });
    }

    HubFixture mHub;
    QString mAppDir;
};

} // namespace registrytest
