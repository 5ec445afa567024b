#pragma once

#include <QPointF>
#include <QVector>
#include <qcustomplot.h>

// A line ending with the instrument's own shapes (label tag, pennant, earth
// symbol…). The stock ending it extends keeps its own style at none; only
// its width, length and inversion are shared.
class WCPLineEnding : public QCPLineEnding
{
public:
    enum EndingStyle {
        esNone = 0,
        esHalfFlatArrow = 100,
        esHalfLineArrow = 101,
        esLabelTag = 102,
        esFlag = 103,
        esGround = 104,
        esSmallTag = 105,
    };

    WCPLineEnding();
    WCPLineEnding(EndingStyle style, double width = 8, double length = 10, bool inverted = false);

    EndingStyle wStyle() const { return mWStyle; }
    void setWStyle(EndingStyle style) { mWStyle = style; }

    // The shape's corner points in pixels for a tip at `pos` pointing along
    // `dir`. For esGround the points pair up into four separate lines; for
    // esNone (and any unknown style) the list is empty.
    QVector<QPointF> points(const QCPVector2D &pos, const QCPVector2D &dir) const;
    void draw(QCPPainter *painter, const QCPVector2D &pos, const QCPVector2D &dir) const;

private:
    EndingStyle mWStyle = esNone;
};
