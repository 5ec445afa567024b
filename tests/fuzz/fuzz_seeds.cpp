// Writes the seed corpus of every fuzz target into <folder>/<target>/ from
// the frames and lines the tests build: `fuzz_seeds <folder>`.
#include "CardSimulator.h"
#include "PulseUnitSimulator.h"
#include "TestRoot.h"
#include "WirelessUnitSimulator.h"
#include "board/M4180Module.h"
#include "board/M4181Module.h"
#include "board/M5180Module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

bool writeSeed(const QString &folder, const QString &target, const QString &name,
    const QByteArray &bytes)
{
    const QString dir = folder + QLatin1Char('/') + target;
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;

    // Reply cutter: a control byte pair (sync rule, chunk size), then replies.
    const QByteArray info = WirelessUnitSimulator::infoReply(
        QStringLiteral("M5180"), QStringLiteral("30"), QStringLiteral("R"),
        QStringLiteral("12345678"), QStringLiteral("V1.00"));
    const QByteArray replies = CardSimulator::heartbeat() + CardSimulator::reply(0x10, info.mid(5))
        + CardSimulator::reply(0x28) + WirelessUnitSimulator::heartbeat()
        + WirelessUnitSimulator::dataFrame(char(0x11)).left(300);
    ok &= writeSeed(out, "replycutter", "card", QByteArray("\x00\x07", 2) + replies);
    ok &= writeSeed(out, "replycutter", "wireless", QByteArray("\x01\xff", 2) + replies);
    ok &= writeSeed(out, "replycutter", "torn", QByteArray("\x00\x20", 2)
            + QByteArray::fromHex("A5200007F0") + CardSimulator::heartbeat());

    // Pulse frames: a chunk-size byte, then data and update frames.
    ok &= writeSeed(out, "pulseframes", "data", QByteArray(1, '\x03')
            + PulseUnitSimulator::dataFrame(QByteArray(40, '\x01'))
            + PulseUnitSimulator::dataFrame(QByteArray(20, '\x7e'), true, char(0xA5)));
    ok &= writeSeed(out, "pulseframes", "update", QByteArray(1, '\x00')
            + PulseUnitSimulator::updateReply(114) + PulseUnitSimulator::updateReply(112, "ok"));

    // FTP listings and control replies.
    ok &= writeSeed(out, "ftplisting", "unix",
        "-rw-r--r--   1 owner    group        1536 Mar 04 05:06 data.2024.csv\n"
        "drwxr-xr-x   2 owner    group        4096 Jan 05  2021 logs\r\n"
        "lrwxrwxrwx   1 owner    group          11 Jan 05  2021 link -> target\n");
    ok &= writeSeed(out, "ftplisting", "dos",
        "01-05-21  10:22AM       <DIR>          logs\r\n"
        "03-04-24  05:06PM                 1536 data.csv\r\n");
    ok &= writeSeed(out, "ftpreplies", "session",
        QByteArray(1, '\x10')
            + "220 ready\r\n331 password\r\n230-welcome\r\n line\r\n230 in\r\n"
              "227 Entering Passive Mode (127,0,0,1,200,10)\r\n150 opening\r\n226 done\r\n");

    // Unit data: a choice byte (bit 0 pulse, bit 1 a right CRC), then the
    // frame as a card writes it, or a pulse block.
    {
        CardSimulator card(QDir::tempPath(), 0);
        card.setChannelMask(0x3FFFFFFF);
        card.setSampleInterval(0.01);
        ok &= writeSeed(out, "unitframe", "card", QByteArray(1, '\x02') + card.buildFrame(7));
    }
    {
        QByteArray block(1024, '\0');
        block[0] = char(0x5A);
        block[1] = char(2);
        block[10] = char(10);
        ok &= writeSeed(out, "unitframe", "pulse", QByteArray(1, '\x01') + block);
    }

    // Wireless: a choice byte (bit 0 a registered unit's stream, bit 1 an
    // auto-registration window, the rest the chunk size), then what the
    // unit sends.
    {
        const QByteArray known = WirelessUnitSimulator::infoReply(QStringLiteral("M5180"),
            QStringLiteral("30"), QStringLiteral("R"), QStringLiteral("12345678"),
            QStringLiteral("V1.00"));
        const QByteArray fresh = WirelessUnitSimulator::infoReply(QStringLiteral("M5180"),
            QStringLiteral("30"), QStringLiteral("N"), QStringLiteral("87654321"),
            QStringLiteral("V1.02"));
        const QByteArray stream = WirelessUnitSimulator::heartbeat()
            + WirelessUnitSimulator::reply(0x27, "V1.02")
            + WirelessUnitSimulator::dataFrame(char(0x22)) + WirelessUnitSimulator::reply(0x28)
            + WirelessUnitSimulator::reply(0x70, QByteArray(1, '\x01'));
        ok &= writeSeed(out, "wireless", "known", QByteArray(1, '\xfc') + known + stream);
        ok &= writeSeed(out, "wireless", "window", QByteArray(1, '\xfe') + fresh + stream);
        ok &= writeSeed(out, "wireless", "refused", QByteArray(1, '\x00') + fresh);
        ok &= writeSeed(out, "wireless", "stream", QByteArray(1, '\x0d') + stream);
    }

    // NTP: a choice byte (bit 0: the reply answers the request), then the
    // server's reply: leap 0, version 4, server, stratum 2, its transmit
    // time in 2024.
    {
        QByteArray reply = QByteArray::fromHex("240206e9") + QByteArray(44, '\0');
        const QByteArray transmit = QByteArray::fromHex("e9a1b2c380000000");
        reply.replace(32, 8, transmit);
        reply.replace(40, 8, transmit);
        ok &= writeSeed(out, "ntp", "answer", QByteArray(1, '\x01') + reply);
        reply[0] = char(0xE4); // unsynchronised
        ok &= writeSeed(out, "ntp", "unsynchronised", QByteArray(1, '\x01') + reply);
    }

    // Unit settings files: a choice byte (bits 0-1 the unit, the rest the
    // samples' pattern), then the file the unit writes with its factory
    // settings, and a thermocouple channel with a range from outside.
    {
        TestRoot root;
        auto written = [&root](UnitBase &unit, const QString &file) {
            unit.setFilePath(QStringLiteral("config/") + file);
            unit.initChArgs();
            QFile in(root.appDir() + QStringLiteral("/config/") + file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        M4180Module m4180(1);
        M4181Module m4181(1);
        M5180Module m5180(5);
        ok &= writeSeed(out, "unitsettings", "m4180",
            QByteArray(1, '\x08') + written(m4180, QStringLiteral("Unit1.conf")));
        ok &= writeSeed(out, "unitsettings", "m4181",
            QByteArray(1, '\x05') + written(m4181, QStringLiteral("Unit1.conf")));
        ok &= writeSeed(out, "unitsettings", "m5180",
            QByteArray(1, '\x02') + written(m5180, QStringLiteral("Remote1.conf")));
        ok &= writeSeed(out, "unitsettings", "tcrange",
            QByteArray(1, '\x00')
                + "{\"U1-1_CH_ARGS\":{\"inputType\":1,\"inputTc_range\":1e300},"
                  "\"U1-2_CH_ARGS\":{\"inputType\":1,\"inputTc_range\":2000}}");
    }

    // Front panel: 7-byte frames, then attribute texts.
    ok &= writeSeed(out, "panel", "key", QByteArray::fromHex("10010000000000"));
    ok &= writeSeed(out, "panel", "hex", "0x01000001\n");
    ok &= writeSeed(out, "panel", "number", "-2147483648");
    return ok ? 0 : 1;
}
