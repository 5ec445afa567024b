/*
 * Checks the byte layout of the command protocol in both directions. Command frames from
 * ControlFrame are compared with literal bytes or with a layout rebuilt from the payload. In the
 * other direction, reply() builds frames by hand, the tests feed them to a ReplyCutter whole,
 * split, damaged or buried in noise, and takeAll() drains what comes out. Both directions rest on
 * CommBase::crc16Ccitt, so its check values are pinned first. The cutters are local to each test,
 * so no stream state passes from one case to the next.
 */
#include "protocol/CommBase.h"
#include "protocol/ControlFrame.h"
#include "protocol/ReplyCutter.h"

#include "LogCapture.h"

#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    // fromHex skips characters that are not hex digits, so a typing slip in a literal gives a
    // shorter array instead of an error.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A reply as a unit sends it: 0xA5, the code, the length where the code puts
// it, the payload and a correct (or deliberately wrong) CRC, high byte first.
QByteArray reply(int code, const QByteArray &payload, bool goodCrc = true)
{
    QByteArray frame;
    frame.append(char(0xA5));
    frame.append(char(code));
    // Heartbeat and unit data have a four-byte header with the length in bytes 2 and 3. For the
    // other codes an extra byte moves the length to bytes 3 and 4, so an empty heartbeat is 6
    // bytes long and an empty acknowledgement 7.
    if (code != CTRL_HEARTBEAT && code != CTRL_UNIT_DATA)
        frame.append(char(0x00)); // byte 2: not interpreted
    // High byte first: a payload of 1294 bytes is 0x050E and goes out as 05 0E.
    frame.append(char(payload.size() >> 8));
    frame.append(char(payload.size() & 0xFF));
    frame.append(payload);
    // The sum covers everything appended so far, the 0xA5 and the header included, so it has to be
    // taken before its own two bytes are added.
    quint16 crc = CommBase::crc16Ccitt(frame.constData(), quint32(frame.size()));
    // Flipping the lowest bit of both halves makes each of the two CRC bytes wrong, while the
    // frame keeps its length and can still be cut.
    if (!goodCrc)
        crc ^= 0x0101;
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
    return frame;
}

// A representative stream: heartbeat, zero-adjust acknowledgement, unit
// information, one whole unit data frame and a version reply.
QList<QByteArray> sampleReplies()
{
    QByteArray info;
    // Five fields of ten bytes, NUL-padded, make a 50-byte payload. leftJustified does not cut
    // longer text, so a field of more than ten characters would shift those after it.
    for (const char *field : { "M4180", "30", "card", "12345678", "V1.02" })
        info += QByteArray(field).leftJustified(10, '\0');
    // With four header bytes and two CRC bytes this payload gives a frame of 1300 bytes.
    QByteArray data(1294, '\0');
    // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats, which is what
    // guarantees the sync bytes inside the payload.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7); // includes 0xA5 and 0x5A bytes inside the frame
    return { reply(CTRL_HEARTBEAT, {}), reply(CTRL_ZERO_ADJUST, {}), reply(CTRL_UNIT_INFO, info),
        reply(CTRL_UNIT_DATA, data), reply(CTRL_UPDATE_CHECK, "V2.00\0\0\0\0\0") };
}

// Calls takeFrame() until it reports that no whole frame is left. An unfinished tail stays in the
// cutter, so a test can append more and call this again.
QList<QByteArray> takeAll(ReplyCutter &cutter)
{
    QList<QByteArray> frames;
    QByteArray frame;
    while (cutter.takeFrame(&frame))
        frames << frame;
    return frames;
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot with a matching _data() slot runs
// once per row, and QFETCH finds the columns by name and type, so both must agree between the two.
class TestFrames : public QObject
{
    Q_OBJECT
private slots:
    void checksumAndByteOrder()
    {
        // 0x4B37 is the published check value of the reflected 0x8005 polynomial started at
        // 0xFFFF, known as CRC-16/MODBUS. The CCITT variant with the same start gives 0x29B1, so
        // go by this value and not by the method's name when porting it.
        QCOMPARE(CommBase::crc16Ccitt("123456789", 9), quint16(0x4B37));
        // With no input the start value comes back unchanged, and a null pointer is accepted as
        // long as the length is 0.
        QCOMPARE(CommBase::crc16Ccitt("", 0), quint16(0xFFFF));
        QCOMPARE(CommBase::crc16Ccitt(nullptr, 0), quint16(0xFFFF));

        CommBase base;
        QVERIFY(base.swap);
        QCOMPARE(CommBase::endianType(), 1);
        QCOMPARE(base.swapEndian(quint16(0x1234)), quint16(0x3412));
        // Bytes 11 22 33 44 (lowest first) become 44 33 22 11.
        QCOMPARE(base.swapEndian(quint32(0x44332211)), quint32(0x11223344));
        // With swap off both overloads hand the value back as it is, so the flag alone decides
        // whether bytes are exchanged.
        base.swap = false;
        QCOMPARE(base.swapEndian(quint16(0x1234)), quint16(0x1234));
        QCOMPARE(base.swapEndian(quint32(0x44332211)), quint32(0x44332211));
        // The class name comes from the meta-object, so this fails if CommBase loses its Q_OBJECT
        // macro and reports its base class instead.
        QCOMPARE(base.metaObject()->className(), "CommBase");
    }

    // Every byte-exact frame of the command protocol.
    void frames_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("code");
        // A QVariant, because the payload type depends on the code: nothing, a number, a mask,
        // text or raw bytes. An invalid one stands for a command without a value.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("expected");

        // Read as 5A, the code 16 as 10, a length of 00 00, no payload, then the CRC 39 13 with
        // its high byte first.
        QTest::newRow("unit information") << false << 16 << QVariant() << hex("5A 10 00 00 39 13");
        // The value 0 leaves no trace in the frame: the length is 0, unlike "stop" below, where a
        // 0 is sent as a payload byte.
        QTest::newRow("zero adjust") << false << 40 << QVariant(0) << hex("5A 28 00 00 F4 92");
        QTest::newRow("version query") << false << 39 << QVariant() << hex("5A 27 00 00 F7 A2");
        QTest::newRow("version query, update path")
            << true << 39 << QVariant(QByteArray("ignored")) << hex("5A 27 00 00 F7 A2");
        QTest::newRow("end of update")
            << true << 114 << QVariant(QByteArray("ignored")) << hex("5A 72 00 00 E7 B2");
        QTest::newRow("start") << false << 36 << QVariant(1) << hex("5A 24 00 01 01 AD B6");
        QTest::newRow("stop") << false << 36 << QVariant(0) << hex("5A 24 00 01 00 6D 77");
        QTest::newRow("burn-out on")
            << false << 37 << QVariant(true) << hex("5A 25 00 01 01 51 B7");
        QTest::newRow("sample interval 3")
            << false << 32 << QVariant(3) << hex("5A 20 00 01 03 5C 36");
        // 0x103 is cut to 03, so the frame equals the one for interval 3, CRC included.
        QTest::newRow("low byte only")
            << false << 32 << QVariant(0x103) << hex("5A 20 00 01 03 5C 36");
        // The mask 5 has bits 0 and 2 set and travels as four bytes, high byte first: 00 00 00 05.
        QTest::newRow("channels 1 and 3")
            << false << 33 << QVariant(5u) << hex("5A 21 00 04 00 00 00 05 89 C5");
        QTest::newRow("heartbeat echo") << false << 18 << QVariant() << hex("5A 12 00 00 F9 B2");
    }

    void frames()
    {
        QFETCH(bool, update);
        QFETCH(int, code);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, expected);
        const QByteArray frame = update ? ControlFrame::update(code, value.toByteArray())
                                        : ControlFrame::command(code, value);
        // Compared as spaced hex text so that a failure prints readable bytes.
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    // Frames whose payload comes from the caller: layout, length field, CRC.
    void payloadFrames_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("payload");

        // Each byte holds its own index, so a shifted or reordered copy cannot pass.
        QByteArray gear(60, '\0');
        for (int i = 0; i < gear.size(); ++i)
            gear[i] = char(i);
        QByteArray wiring(15, '\x02');
        QByteArray header = hex("00 00 04 01 00 00 00 03 AB CD");
        QByteArray pack = hex("00 00 00 01") + QByteArray(512, '\x5A');

        QTest::newRow("range gear") << false << 35 << QVariant(gear) << gear;
        // This payload is always 60 bytes: 63 bytes lose the last three, and the 10 bytes of the
        // next row gain 50 zeros.
        QTest::newRow("range gear, long array cut")
            << false << 35 << QVariant(gear + "xyz") << gear;
        QTest::newRow("range gear, short array zero-filled")
            << false << 35 << QVariant(gear.left(10)) << gear.left(10) + QByteArray(50, '\0');
        QTest::newRow("wiring method") << false << 44 << QVariant(wiring) << wiring;
        // The text is split at the semicolon and the order is reversed: serial first, then model,
        // ten NUL-padded bytes each. The explicit size of 20 is needed because the literal
        // contains NULs.
        QTest::newRow("model and serial")
            << false << 43 << QVariant(QStringLiteral("M4180;12345678"))
            << QByteArray("12345678\0\0M4180\0\0\0\0\0", 20);
        // A field that is filled completely carries no terminating NUL, so whoever reads it must
        // go by the width of ten.
        QTest::newRow("model and serial cut to their fields")
            << false << 43 << QVariant(QStringLiteral("M4180-EXTENDED;1234567890123"))
            << QByteArray("1234567890M4180-EXTE", 20);
        // An empty serial still gives a frame, with ten zeros in its place. It is a missing
        // semicolon that gives none, as noFrame() checks.
        QTest::newRow("empty serial") << false << 43 << QVariant(QStringLiteral("M4180;"))
                                      << QByteArray("\0\0\0\0\0\0\0\0\0\0M4180\0\0\0\0\0", 20);
        QTest::newRow("registration refused") << false << 65 << QVariant(2) << hex("02");
        // The value 7 is dropped and the length is 0.
        QTest::newRow("wireless upgrade") << false << 129 << QVariant(7) << QByteArray();
        QTest::newRow("update header") << true << 112 << QVariant(header) << header;
        QTest::newRow("update pack") << true << 113 << QVariant(pack) << pack;
    }

    void payloadFrames()
    {
        QFETCH(bool, update);
        QFETCH(int, code);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, payload);
        const QByteArray frame = update ? ControlFrame::update(code, value.toByteArray())
                                        : ControlFrame::command(code, value);
        // Four header bytes and two CRC bytes surround the payload.
        QCOMPARE(frame.size(), payload.size() + 6);
        QCOMPARE(quint8(frame.at(0)), quint8(0x5A));
        QCOMPARE(quint8(frame.at(1)), quint8(code));
        QCOMPARE((quint8(frame.at(2)) << 8) | quint8(frame.at(3)), payload.size());
        QCOMPARE(frame.mid(4, payload.size()), payload);
        // The CRC is computed over all but the last two bytes, so a wrong code or length would
        // change it too.
        const quint16 crc = CommBase::crc16Ccitt(frame.constData(), quint32(frame.size() - 2));
        QCOMPARE(quint8(frame.at(frame.size() - 2)), quint8(crc >> 8));
        QCOMPARE(quint8(frame.at(frame.size() - 1)), quint8(crc & 0xFF));
    }

    // Both builders signal refusal with an empty array, so callers have to test for that before
    // sending.
    void noFrame_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("pairing has its own builder") << false << 48 << QVariant();
        QTest::newRow("unit data is a reply only") << false << 64 << QVariant();
        QTest::newRow("update header not a command") << false << 112 << QVariant();
        QTest::newRow("unknown code") << false << 50 << QVariant();
        QTest::newRow("model without serial") << false << 43 << QVariant(QStringLiteral("M4180"));
        QTest::newRow("update: unknown order") << true << 50 << QVariant();
        QTest::newRow("update: not an update code") << true << 36 << QVariant();
        // The length field ends at 65535. Cut to 16 bits, 70000 would be announced as 4464 and the
        // receiver would lose its place in the stream.
        QTest::newRow("update: payload beyond 16 bits")
            << true << 113 << QVariant(QByteArray(70000, 'x'));
    }

    void noFrame()
    {
        QFETCH(bool, update);
        QFETCH(int, code);
        QFETCH(QVariant, value);
        const QByteArray frame = update ? ControlFrame::update(code, value.toByteArray())
                                        : ControlFrame::command(code, value);
        QVERIFY(frame.isEmpty());
    }

    void replyLengths()
    {
        // A heartbeat is complete at 6 bytes, a zero-adjust acknowledgement at 7.
        ReplyCutter cutter;
        cutter.append(hex("A5 12 00 00 ED 82"));
        // Byte 2 is 0x77 here to show that it has no influence; the length is the 00 00 after it.
        cutter.append(hex("A5 28 77 00 00 A3 D1"));
        const QList<QByteArray> frames = takeAll(cutter);
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0), hex("A5 12 00 00 ED 82"));
        QCOMPARE(frames.at(1), hex("A5 28 77 00 00 A3 D1"));
        QVERIFY(cutter.buffer().isEmpty());
    }

    // The stream cut at every byte position, and fed byte by byte, always
    // gives back the same frames.
    void splitAtEveryPosition()
    {
        const QList<QByteArray> replies = sampleReplies();
        QByteArray stream;
        for (const QByteArray &r : replies)
            stream += r;
        // Both ends are included: at 0 the first append is empty, and at stream.size() the second
        // one is.
        for (int cut = 0; cut <= stream.size(); ++cut) {
            ReplyCutter cutter;
            cutter.append(stream.left(cut));
            // Draining before the rest arrives makes the cutter keep a partial frame across two
            // appends; with a single drain at the end the cut would test nothing.
            QList<QByteArray> frames = takeAll(cutter);
            cutter.append(stream.mid(cut));
            frames += takeAll(cutter);
            QCOMPARE(frames, replies);
            QVERIFY(cutter.buffer().isEmpty());
        }
        ReplyCutter single;
        QList<QByteArray> frames;
        for (char byte : stream) {
            single.append(&byte, 1);
            frames += takeAll(single);
        }
        QCOMPARE(frames, replies);
    }

    void garbageBetweenFrames()
    {
        const QList<QByteArray> replies = sampleReplies();
        // Noise, including a stray 0xA5 whose length can never be a reply.
        const QByteArray noise = hex("00 5A FF A5 40 FF FF 13 37");
        QByteArray stream = hex("01 02 03");
        // In the noise, A5 40 FF FF announces 65535 payload bytes. Unless the cutter gives up that
        // start at once and searches on behind it, it would swallow the replies that follow.
        for (const QByteArray &r : replies)
            stream += r + noise;
        ReplyCutter cutter;
        cutter.append(stream);
        QCOMPARE(takeAll(cutter), replies);
    }

    void incompleteHeaderWaits()
    {
        ReplyCutter cutter;
        cutter.append(hex("33 A5 28 00"));
        QByteArray frame;
        QVERIFY(!cutter.takeFrame(&frame));
        QCOMPARE(cutter.buffer(), hex("A5 28 00")); // garbage gone, start kept
        cutter.append(hex("00"));
        QVERIFY(!cutter.takeFrame(&frame)); // header whole, frame not yet
        // This completes the length 00 00 and adds the CRC, seven bytes in all.
        cutter.append(hex("00 B9 61"));
        QVERIFY(cutter.takeFrame(&frame));
        QCOMPARE(frame, hex("A5 28 00 00 00 B9 61"));
    }

    // A torn reply header announces a frame of 2039 bytes. On a paced line
    // it is dropped once the line would have carried that frame, and the
    // heartbeats queued behind it come out; a stream without a pace (TCP)
    // keeps waiting for the frame.
    void tornHeaderGivesWayOnAPacedLine_data()
    {
        QTest::addColumn<int>("bytesPerSecond");
        QTest::addColumn<int>("heartbeatsOut");
        // Two come out: the heartbeat queued behind the torn header and the one appended after the
        // wait.
        QTest::newRow("paced line") << 1000000 << 2;
        QTest::newRow("no pace") << 0 << 0;
    }
    void tornHeaderGivesWayOnAPacedLine()
    {
        QFETCH(int, bytesPerSecond);
        QFETCH(int, heartbeatsOut);
        const QByteArray heartbeat = reply(CTRL_HEARTBEAT, {});
        ReplyCutter cutter(QStringLiteral("Unit1"));
        cutter.setLineTiming(bytesPerSecond, 20);
        // An expected message that never arrives fails the test, so it is announced only for the
        // paced row.
        if (bytesPerSecond)
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral("Unit1: reply header of 2039 bytes")));
        // The length 07 F0 is 2032; with five header and two CRC bytes that makes 2039. At 1000000
        // bytes per second the line needs about 2 ms for it, far less than the 100 ms waited
        // below.
        cutter.append(hex("A5 20 00 07 F0") + heartbeat);
        QVERIFY(takeAll(cutter).isEmpty()); // within its line time: a frame still coming
        QTest::qWait(100);
        cutter.append(heartbeat);
        QCOMPARE(takeAll(cutter).size(), heartbeatsOut);
    }

    // Garbage and frames are cut off a read position: however large a chunk,
    // what stays behind is only the unfinished tail.
    void largeChunksLeaveOnlyTheTail_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("tail");
        const QByteArray heartbeat = reply(CTRL_HEARTBEAT, {});
        // The last 0xA5 may be the start of a frame, so one byte has to stay.
        QTest::newRow("sync bytes") << QByteArray(1 << 20, char(0xA5)) << 0 << 1;
        QTest::newRow("zeros") << QByteArray(1 << 20, '\0') << 0 << 0;
        // 1048576 / 6 gives 174762 whole heartbeats; the division rounds down, so no partial frame
        // is left over.
        QTest::newRow("heartbeats") << heartbeat.repeated((1 << 20) / heartbeat.size())
                                    << (1 << 20) / heartbeat.size() << 0;
    }
    void largeChunksLeaveOnlyTheTail()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(int, frames);
        QFETCH(int, tail);
        ReplyCutter cutter(QStringLiteral("Remote1"), true);
        cutter.append(chunk);
        QCOMPARE(takeAll(cutter).size(), frames);
        QCOMPARE(cutter.pending(), tail);
        cutter.append(hex("00"));
        // By this append the bytes already consumed must have left the buffer itself and not just
        // the pending count, or a megabyte would stay behind.
        QVERIFY(cutter.buffer().size() <= tail + 1);
    }

    void repeatedSyncByte()
    {
        const QByteArray heartbeat = reply(CTRL_HEARTBEAT, {});
        // The wireless rule drops the first of two 0xA5 and finds the heartbeat.
        ReplyCutter wireless(QStringLiteral("Remote1"), true);
        wireless.append(QByteArray(1, char(0xA5)) + heartbeat);
        QCOMPARE(takeAll(wireless), QList<QByteArray> { heartbeat });
        // A lone 0xA5 waits for the next byte.
        ReplyCutter lone(QStringLiteral("Remote1"), true);
        lone.append(hex("A5"));
        QVERIFY(takeAll(lone).isEmpty());
        QCOMPARE(lone.buffer(), hex("A5"));
    }

    // Whatever arrives, the buffer never holds more than one incomplete frame.
    void bufferStaysBounded()
    {
        ReplyCutter cutter(QStringLiteral("Unit1"), false, 2048);
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        quint32 seed = 12345;
        for (int chunk = 0; chunk < 2000; ++chunk) {
            QByteArray bytes(1 + chunk % 97, '\0');
            for (char &b : bytes) {
                seed = seed * 1103515245u + 12345u;
                // Bits 16 to 23 are used because the low bits of such a generator repeat after
                // short periods.
                b = char(seed >> 16);
                // Forces a sync byte at one position in 32, so that false frame starts are far
                // more frequent than chance would make them.
                if ((seed & 0x1F) == 0)
                    b = char(0xA5);
            }
            cutter.append(bytes);
            takeAll(cutter);
            QVERIFY2(cutter.buffer().size() <= 2048,
                qPrintable(QString::number(cutter.buffer().size())));
        }
        // A declared length beyond the bound is dropped, not waited for.
        ReplyCutter bounded(QString(), false, 64);
        // FF FF announces 65535 bytes against a bound of 64, so the heartbeat behind it must come
        // out in the same drain.
        bounded.append(hex("A5 10 00 FF FF") + reply(CTRL_HEARTBEAT, {}));
        QCOMPARE(takeAll(bounded), QList<QByteArray> { reply(CTRL_HEARTBEAT, {}) });
    }

    // A wrong checksum is handled like a correct one, shown a few times with
    // both values and then only as a running count.
    void checksumMismatch()
    {
        LogCapture warnings;
        ReplyCutter cutter(QStringLiteral("Unit2"));
        const QByteArray bad = reply(CTRL_ZERO_ADJUST, {}, false);
        for (int i = 0; i < 250; ++i)
            cutter.append(bad);
        QCOMPARE(takeAll(cutter).size(), 250);
        QCOMPARE(cutter.mismatchCount(), 250);
        const QStringList seen = warnings.messages(QtWarningMsg);
        QCOMPARE(seen.size(), 3 + 2); // three detailed, then at 100 and 200
        // The acknowledgement is seven bytes long: five go into the sum and the last two hold the
        // stored value.
        const quint16 computed = CommBase::crc16Ccitt(bad.constData(), 5);
        const quint16 stored = quint16((quint8(bad.at(5)) << 8) | quint8(bad.at(6)));
        QVERIFY(seen.at(0).contains(QStringLiteral("Unit2")));
        QVERIFY(seen.at(0).contains(QStringLiteral(" 40 ")));
        // Both values are expected as four lowercase hex digits with leading zeros.
        QVERIFY(seen.at(0).contains(QString::number(computed, 16).rightJustified(4, '0')));
        QVERIFY(seen.at(0).contains(QString::number(stored, 16).rightJustified(4, '0')));
        QVERIFY(seen.at(3).contains(QStringLiteral("100")));
        QVERIFY(seen.at(4).contains(QStringLiteral("200")));

        // Good replies and unit data frames (checked by their consumer) stay quiet.
        LogCapture quiet;
        ReplyCutter other;
        other.append(reply(CTRL_HEARTBEAT, {}));
        other.append(reply(CTRL_UNIT_DATA, QByteArray(1294, '\1'), false));
        QCOMPARE(takeAll(other).size(), 2);
        QCOMPARE(other.mismatchCount(), 0);
        QVERIFY(quiet.messages(QtWarningMsg).isEmpty());
    }
};

// Supplies main(). The .moc include below it is needed because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_MAIN(TestFrames)
#include "tst_frames.moc"
