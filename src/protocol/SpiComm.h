#pragma once

#include "protocol/CommBase.h"

// The data path from the cards of the four card slots: a blocking 4-byte read
// of the slot's event device, then the unit data frame over the slot's SPI
// bus; also the event devices of the three external trigger inputs.
//
// Present here: the operations the hub calls. The devices themselves are
// opened and read with the card-slot work; until then every read reports a
// closed device (-1).
class SpiComm : public CommBase
{
    Q_OBJECT
public:
    explicit SpiComm(QObject *parent = nullptr);
    ~SpiComm() override;

    // Card slot 0 to 3: waits for the slot's event; 4 on success, -1 otherwise.
    int spiIntRedReg(int slot, char *buf);
    // Reads `size` bytes at `offset` of the slot's data device; the count or -1.
    int spiReadReg(int slot, int offset, char *buf, int size);
    // External trigger input 0 to 2: waits for its event; 4 or -1.
    int spiIntExtRedReg(int input, char *buf);
};
