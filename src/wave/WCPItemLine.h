#pragma once

#include "wave/WCPLineEnding.h"

#include <qcustomplot.h>

// A straight line item whose two ends carry the instrument's own endings
// (channel label tags, the trigger pennant); the stock endings of the base
// stay unused.
class WCPItemLine : public QCPItemLine
{
public:
    explicit WCPItemLine(QCustomPlot *parentPlot);

    WCPLineEnding wHead() const { return mWHead; }
    WCPLineEnding wTail() const { return mWTail; }
    void setWHead(const WCPLineEnding &head) { mWHead = head; }
    void setWTail(const WCPLineEnding &tail) { mWTail = tail; }

protected:
    void draw(QCPPainter *painter) override;

private:
    WCPLineEnding mWHead;
    WCPLineEnding mWTail;
};
