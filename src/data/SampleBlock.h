#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

#include <array>

// The two raw data formats the acquisition reads.
//
// UnitDataFrame (1300 bytes, card slots and wireless units): a header (3
// bytes from a card slot, 6 from a wireless unit), then consecutive sample
// blocks, then from byte 1298 the board-link CRC-16 of bytes 0-1297, high
// byte first. A sample block is one big-endian 32-bit raw word per
// switched-on channel of the unit (ascending channel number); a unit with a
// thermocouple range on any channel adds its two reference-junction words
// (0.1 °C, channels 1-15 and 16-30).
//
// PulseDataBlock (1024 bytes, pulse unit P1-P8): the unit's sample interval
// code N (little-endian 32-bit at byte 10), then from byte 14 eight channel
// sections, each a 4-byte header whose byte 2 is its data length L,
// followed by L data bytes.
namespace unitframe {

constexpr int FrameSize = 1300;
constexpr int CrcOffset = 1298;
constexpr int CardHeader = 3;
constexpr int WirelessHeader = 6;
// Junction words a unit without thermocouples passes to the conversion.
constexpr int NoJunctionLow = 195;
constexpr int NoJunctionHigh = 0;

// Whether the frame's CRC matches; `received` and `computed` get both.
bool crcOk(const char *frame, quint16 *received = nullptr, quint16 *computed = nullptr);

// Sample blocks a frame carries: 100 ms of samples below a 100 ms interval,
// else one; doubled when burn-out test blocks are interleaved.
int blocksPerFrame(double sampleInterval, bool burnOutPairs);

// The blocks of one unit's frame.
struct BlockLayout
{
    int header = CardHeader;
    int channels = 0;
    bool tcUnit = false;

    int blockSize() const { return 4 * channels + (tcUnit ? 8 : 0); }
    // How many of `blocks` lie wholly before the CRC.
    int fittingBlocks(int blocks) const;
    int offset(int block) const { return header + block * blockSize(); }
};

// A view of one sample block inside a frame.
class SampleBlock
{
public:
    SampleBlock(const char *data, int channels, bool tcUnit)
        : mData(reinterpret_cast<const uchar *>(data))
        , mChannels(channels)
        , mTcUnit(tcUnit)
    {
    }

    qint32 word(int index) const { return qFromBigEndian<qint32>(mData + 4 * index); }
    int junctionLow() const { return mTcUnit ? word(mChannels) : NoJunctionLow; }
    int junctionHigh() const { return mTcUnit ? word(mChannels + 1) : NoJunctionHigh; }

private:
    const uchar *mData;
    int mChannels;
    bool mTcUnit;
};

} // namespace unitframe

namespace pulseblock {

constexpr int BlockSize = 1024;
constexpr int ChannelCount = 8;
constexpr int IntervalOffset = 10;
constexpr int SectionsOffset = 14;
constexpr int SectionHeader = 4;
constexpr int MaxSectionLength = 200;

// The sections of one block, checked to lie within it.
struct Sections
{
    quint32 interval = 0; // N, ms
    std::array<int, ChannelCount> offset {}; // of each section's data
    std::array<int, ChannelCount> length {}; // L
    int samples = 0; // S: the L of the last section whose L is not 0
};

enum class ParseResult { Ok, NoInterval, BadSection };

ParseResult parse(const QByteArray &block, Sections *sections);

// Values per channel a block carries: 2 x S for N = 1, S for N up to 49,
// 2 for N 50-99, 1 from N 100.
int valuesPerChannel(const Sections &sections);

// Raw value `index` of channel `channel`; a byte beyond the section's own
// data reads as 0 (a short section never borrows the next one's bytes).
quint16 value(const QByteArray &block, const Sections &sections, int channel, int index);

// How many bytes the block's frame took on the unit's link: its length field
// (bytes 2-3, little-endian) where that holds the sections, else the whole
// block.
int frameLength(const QByteArray &block, const Sections &sections);

} // namespace pulseblock
