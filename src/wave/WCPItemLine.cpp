#include "wave/WCPItemLine.h"

#include <cmath>

WCPItemLine::WCPItemLine(QCustomPlot *parentPlot)
    : QCPItemLine(parentPlot)
{
}

void WCPItemLine::draw(QCPPainter *painter)
{
    const QCPVector2D startVec(start->pixelPosition());
    const QCPVector2D endVec(end->pixelPosition());
    if (qFuzzyIsNull((startVec - endVec).lengthSquared()))
        return;
    // Widened by the pen so a line on the clip edge is still drawn whole;
    // the endings add no margin of their own.
    const int margin = int(std::ceil(mainPen().widthF()));
    const QRect clip = clipRect().adjusted(-margin, -margin, margin, margin);
    const QLineF line = getRectClippedLine(startVec, endVec, clip);
    if (line.isNull())
        return;
    painter->setPen(mainPen());
    painter->drawLine(line);
    painter->setBrush(Qt::SolidPattern);
    if (mWTail.wStyle() != WCPLineEnding::esNone)
        mWTail.draw(painter, startVec, startVec - endVec);
    if (mWHead.wStyle() != WCPLineEnding::esNone)
        mWHead.draw(painter, endVec, endVec - startVec);
}
