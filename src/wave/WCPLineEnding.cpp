/*
 * Builds a line ending from a tip and a direction and paints it in the colour of the painter's
 * pen. points() does all the geometry in pixels, and draw() only chooses whether those points form
 * an open polyline, separate lines or a filled polygon. A new style therefore needs a case in
 * points(), and one in draw() unless it is a polygon.
 */
#include "wave/WCPLineEnding.h"

WCPLineEnding::WCPLineEnding()
    : QCPLineEnding()
{
    setWidth(8);
    setLength(10);
    setInverted(false);
}

WCPLineEnding::WCPLineEnding(EndingStyle style, double width, double length, bool inverted)
    : QCPLineEnding()
    , mWStyle(style)
{
    setWidth(width);
    setLength(length);
    setInverted(inverted);
}

QVector<QPointF> WCPLineEnding::points(const QCPVector2D &pos, const QCPVector2D &dir) const
{
    // Inversion negates both l and w, which turns the shape half a turn about the tip.
    const double sign = inverted() ? -1 : 1;
    QCPVector2D l = dir.normalized() * length() * sign;
    // A length of zero also ends here; one pixel keeps the offsets along l from collapsing onto
    // the tip.
    if (l.isNull())
        l = QCPVector2D(1, 0);
    const QCPVector2D w = dir.normalized().perpendicular() * width() * 0.5 * sign;

    QVector<QCPVector2D> v;
    switch (mWStyle) {
    case esHalfFlatArrow:
        v = { pos, pos - l / 2 + w, pos - l / 2 - w };
        break;
    case esHalfLineArrow:
        v = { pos - l / 2 + w * 1.5, pos, pos - l / 2 - w * 1.5 };
        break;
    case esLabelTag:
        // With length 10, width 8, the tip at (0, 0) and dir to the right, l is (10, 0) and w is
        // (0, 4): the tag runs from the tip through (-10, 8) to (-100, 8), and back along y = -8.
        v = { pos, pos - l + w * 2, pos - l * 10 + w * 2, pos - l * 10 - w * 2, pos - l - w * 2 };
        break;
    case esFlag:
        // Lies on one side of the line only.
        v = { pos, pos - l / 2, pos - l / 2 - w * 1.5 };
        break;
    case esGround: {
        // The earth bars lie along the screen axes whatever the direction.
        const QCPVector2D g = pos - w;
        v = { pos, g, g + QCPVector2D(-6, 0), g + QCPVector2D(6, 0), g + QCPVector2D(-4, 2),
            g + QCPVector2D(4, 2), g + QCPVector2D(-2, 4), g + QCPVector2D(2, 4) };
        break;
    }
    case esSmallTag:
        v = { pos - l - w, pos - l * 2 - w, pos - l * 2 + w, pos - l + w, pos };
        break;
    default:
        break;
    }
    QVector<QPointF> result;
    result.reserve(v.size());
    for (const QCPVector2D &p : v)
        result.append(p.toPointF());
    return result;
}

void WCPLineEnding::draw(QCPPainter *painter, const QCPVector2D &pos, const QCPVector2D &dir) const
{
    const QVector<QPointF> pts = points(pos, dir);
    if (pts.isEmpty())
        return;
    const QPen oldPen = painter->pen();
    const QBrush oldBrush = painter->brush();
    QPen pen = oldPen;
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(QBrush(pen.color(), Qt::SolidPattern));
    switch (mWStyle) {
    case esHalfLineArrow:
        painter->drawPolyline(pts.constData(), pts.size());
        break;
    case esGround:
        for (int i = 0; i + 1 < pts.size(); i += 2)
            painter->drawLine(QLineF(pts.at(i), pts.at(i + 1)));
        break;
    default:
        painter->drawPolygon(pts.constData(), pts.size());
        break;
    }
    painter->setPen(oldPen);
    painter->setBrush(oldBrush);
}
