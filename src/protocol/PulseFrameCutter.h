#pragma once

#include <QByteArray>

// Cuts the pulse unit's frames out of its serial byte stream. A frame starts
// with 0x5A or 0xA5 and the code; the firmware-update replies 112 and 113
// carry their payload length high byte first in bytes 2-3 (frame = L + 7),
// 114 is always 7 bytes, every other frame carries its whole length low byte
// first in bytes 2-3.
//
// Bytes before a sync byte are dropped (the last two wait for more). A length
// that cannot be a frame of this unit (shorter than its header, longer than
// the data block) means the sync byte was no frame start: it is dropped and
// the search goes on. Noise can hold a sync byte every few bytes, so the
// first few drops are logged with their values, the rest only counted.
//
// Taken frames and dropped bytes only move a read position; the buffer is
// compacted once per appended chunk, so cutting is linear in the bytes
// received.
class PulseFrameCutter
{
public:
    static constexpr int HeaderSize = 6;
    static constexpr int MaxFrame = 1024;
    static constexpr int DetailedDrops = 3;
    static constexpr int DropCountEvery = 1000;

    void append(const QByteArray &chunk);
    // Takes the next whole frame; false when none is whole yet.
    bool takeFrame(QByteArray *frame);
    void clear();

    int pending() const { return mBuffer.size() - mPos; }
    int droppedSyncs() const { return mDroppedSyncs; }

private:
    void noteDroppedSync(int code, int total);

    QByteArray mBuffer;
    int mPos = 0; // the first byte not yet taken or dropped
    int mDroppedSyncs = 0;
};
