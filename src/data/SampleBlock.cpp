/*
 * Checks and takes apart the raw frames of two data formats. For unit frames it compares the CRC
 * and works out how many sample blocks to read. For pulse blocks parse() must return Ok first: it
 * bounds each section and fills the Sections that the other pulse functions index by without
 * checking them again.
 */
#include "data/SampleBlock.h"

#include "protocol/CommBase.h"

#include <cmath>

namespace unitframe {

bool crcOk(const char *frame, quint16 *received, quint16 *computed)
{
    const quint16 stored = qFromBigEndian<quint16>(frame + CrcOffset);
    const quint16 crc = CommBase::crc16Ccitt(frame, CrcOffset);
    if (received)
        *received = stored;
    if (computed)
        *computed = crc;
    return stored == crc;
}

int blocksPerFrame(double sampleInterval, bool burnOutPairs)
{
    int blocks = 1;
    // 0.1 / 0.01 is a hair below 10 in binary: allow for it.
    if (sampleInterval > 0 && sampleInterval < 0.1)
        blocks = qMax(1, int(std::floor(0.1 / sampleInterval + 1e-9)));
    return burnOutPairs ? 2 * blocks : blocks;
}

int BlockLayout::fittingBlocks(int blocks) const
{
    const int size = blockSize();
    if (size <= 0)
        return 0;
    // The CRC bytes are no room for samples. With 30 channels and junction words a block takes 128
    // bytes, so (1298 - 3) / 128 = 10 blocks fit even when 20 are asked for.
    return qBound(0, (CrcOffset - header) / size, blocks);
}

} // namespace unitframe

namespace pulseblock {

ParseResult parse(const QByteArray &block, Sections *sections)
{
    if (block.size() < BlockSize)
        return ParseResult::BadSection;
    const char *p = block.constData();
    sections->interval = qFromLittleEndian<quint32>(p + IntervalOffset);
    if (sections->interval == 0)
        return ParseResult::NoInterval;
    int at = SectionsOffset;
    sections->samples = 0;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (at + SectionHeader > BlockSize)
            return ParseResult::BadSection;
        // The cast keeps a length above 127 from turning negative where char is signed.
        const int length = quint8(p[at + 2]);
        at += SectionHeader;
        // Both limits are needed: eight sections of 200 bytes would pass the first and still run
        // past the 1024 bytes. On failure the sections before this one are already filled in, so
        // the result must not be used.
        if (length > MaxSectionLength || at + length > BlockSize)
            return ParseResult::BadSection;
        sections->offset[size_t(ch)] = at;
        sections->length[size_t(ch)] = length;
        if (length != 0)
            sections->samples = length;
        at += length;
    }
    return ParseResult::Ok;
}

int valuesPerChannel(const Sections &sections)
{
    const quint32 n = sections.interval;
    if (n == 0)
        return 0;
    if (n == 1)
        return 2 * sections.samples;
    if (n < 50)
        return sections.samples;
    if (n < 100)
        return 2;
    return 1;
}

quint16 value(const QByteArray &block, const Sections &sections, int channel, int index)
{
    const int offset = sections.offset[size_t(channel)];
    const int length = sections.length[size_t(channel)];
    const uchar *data = reinterpret_cast<const uchar *>(block.constData()) + offset;
    auto byteAt = [&](int i) -> quint16 { return i < length ? data[i] : 0; };
    const quint32 n = sections.interval;
    // Two 4-bit values share a byte, the high half first: index 3 is the low half of byte 1.
    if (n == 1) {
        const quint16 byte = byteAt(index / 2);
        return index % 2 == 0 ? quint16(byte >> 4) : quint16(byte & 0x0F);
    }
    if (n < 50)
        return byteAt(index);
    const int at = 2 * index; // 16-bit little-endian words
    return quint16(byteAt(at) | (byteAt(at + 1) << 8));
}

int frameLength(const QByteArray &block, const Sections &sections)
{
    if (block.size() < BlockSize)
        return BlockSize;
    const int last = ChannelCount - 1;
    // Sections follow each other without gaps, so the last one's end is the end of them all, even
    // when its length is 0.
    const int sectionsEnd = sections.offset[size_t(last)] + sections.length[size_t(last)];
    const int length = qFromLittleEndian<quint16>(block.constData() + 2);
    return length >= sectionsEnd && length <= BlockSize ? length : BlockSize;
}

} // namespace pulseblock
