#include "protocol/SpiComm.h"

SpiComm::SpiComm(QObject *parent)
    : CommBase(parent)
{
}

SpiComm::~SpiComm() = default;

int SpiComm::spiIntRedReg(int, char *)
{
    return -1;
}

int SpiComm::spiReadReg(int, int, char *, int)
{
    return -1;
}

int SpiComm::spiIntExtRedReg(int, char *)
{
    return -1;
}
