/*
 * Keeps two pairs of cursor lines and lets the mouse move them. A press near a visible line sets
 * its mGrabbed flag, moves go through moveCursor(), which limits the position and keeps the
 * spacing of linked lines, and setCursorPos() places the items and reports them; the release
 * clears the flags. The line items themselves hold the positions, with no copy elsewhere. mSwitch
 * and mMonitor block only the mouse handlers, so calls from code still take effect.
 */
#include "wave/WaveCursor.h"

#include "wave/WCPItemText.h"
#include "wave/WaveReplotTimer.h"

#include <QMouseEvent>

#include <algorithm>

namespace {
// These codes also index mLines, mTags and mGrabbed. The horizontal pair has B before A, the
// reverse of the vertical pair.
constexpr int kVA = 0;
constexpr int kVB = 1;
constexpr int kHB = 2;
constexpr int kHA = 3;

double clampDiv(double v)
{
    return std::max(0.0, std::min(10.0, v));
}
} // namespace

WaveCursor::WaveCursor(QCustomPlot *plot)
    : QObject(nullptr)
    , mPlot(plot)
{
    // Runs before anyone can connect to this object, so the starting positions it emits reach no
    // receiver; line() gives them.
    init();
    connect(mPlot, &QCustomPlot::mousePress, this, &WaveCursor::mousePress);
    connect(mPlot, &QCustomPlot::mouseMove, this, &WaveCursor::mouseMove);
    connect(mPlot, &QCustomPlot::mouseRelease, this, &WaveCursor::mouseRelease);
}

void WaveCursor::init()
{
    createPair(kVB, QStringLiteral("B"), Qt::AlignLeft, 10);
    createPair(kVA, QStringLiteral("A"), Qt::AlignLeft, 10);
    createPair(kHB, QStringLiteral("B"), Qt::AlignTop, 10);
    createPair(kHA, QStringLiteral("A"), Qt::AlignTop, 0);
}

void WaveCursor::createPair(int code, const QString &text, Qt::Alignment align, double pos)
{
    auto *line = new QCPItemLine(mPlot);
    line->setClipToAxisRect(false);
    line->setPen(QPen(mColor, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    // Tied to the bottom and left axes, not the time axis, so the cursors stay in place on the
    // screen while the traces are dragged.
    line->start->setType(QCPItemPosition::ptPlotCoords);
    line->end->setType(QCPItemPosition::ptPlotCoords);
    line->start->setAxes(mPlot->xAxis, mPlot->yAxis);
    line->end->setAxes(mPlot->xAxis, mPlot->yAxis);
    line->setLayer(QStringLiteral("overlay"));
    line->setVisible(false);
    mLines[code] = line;

    auto *label = new WCPItemText(mPlot);
    label->setClipToAxisRect(true);
    if (mPlot->axisRect())
        label->setClipAxisRect(mPlot->axisRect());
    label->position->setType(QCPItemPosition::ptPlotCoords);
    label->position->setAxes(mPlot->xAxis, mPlot->yAxis);
    label->setPositionAlignment(align);
    label->setColor(mColor);
    label->setFont(QFont(QStringLiteral("Arial"), 10));
    label->setText(text);
    label->setVisible(false);
    mTags[code] = label;

    setCursorPos(code, pos, 0, true);
}

QCPItemLine *WaveCursor::line(int code) const
{
    return code >= 0 && code < 4 ? mLines[code] : nullptr;
}

QCPItemText *WaveCursor::tag(int code) const
{
    return code >= 0 && code < 4 ? mTags[code].data() : nullptr;
}

bool WaveCursor::isGrabbed(int code) const
{
    return code >= 0 && code < 4 && mGrabbed[code];
}

bool WaveCursor::anyGrabbed() const
{
    return mGrabbed[0] || mGrabbed[1] || mGrabbed[2] || mGrabbed[3];
}

void WaveCursor::placeOne(int code, double pos)
{
    QCPItemLine *l = line(code);
    QCPItemText *t = tag(code);
    if (!l)
        return;
    if (code == kVA || code == kVB) {
        l->start->setCoords(pos, 0);
        l->end->setCoords(pos, 10);
        // mTags holds QPointers, which become null when an item is deleted, so the tag is checked
        // apart from its line.
        if (t) {
            t->position->setCoords(pos, 10);
            // Near the right edge the tag goes left of its line to stay inside.
            t->setPositionAlignment(pos > 9.8 ? Qt::AlignRight : Qt::AlignLeft);
        }
    } else {
        l->start->setCoords(0, pos);
        l->end->setCoords(10, pos);
        if (t) {
            t->position->setCoords(0, pos);
            // The tag hangs below its line; under 0.2 there is no room left, so it goes above.
            t->setPositionAlignment(pos >= 0.2 ? Qt::AlignTop : Qt::AlignBottom);
        }
    }
}

// For types 4 and 5, pos is always line A and posLink line B. For a single line posLink moves
// nothing but is still passed on in the signal. Positions are not limited here; moveCursor() does
// that before calling.
void WaveCursor::setCursorPos(int type, double pos, double posLink, bool emitSignal)
{
    switch (type) {
    case kVA:
    case kVB:
    case kHB:
    case kHA:
        placeOne(type, pos);
        break;
    case 4:
        placeOne(kHA, pos);
        placeOne(kHB, posLink);
        break;
    case 5:
        placeOne(kVA, pos);
        placeOne(kVB, posLink);
        break;
    default:
        break;
    }
    if (emitSignal)
        emit sigCursorLinePos(type, pos, posLink);
}

// Here 0 means the horizontal pair and any other value the vertical one; these are not line codes.
// One pair is shown and the other hidden, whereas closeCursor() touches only the pair it is given.
void WaveCursor::openCursor(int type)
{
    const bool horizontal = type == 0;
    for (int code : { kHB, kHA }) {
        mLines[code]->setVisible(horizontal);
        if (mTags[code])
            mTags[code]->setVisible(horizontal);
    }
    for (int code : { kVA, kVB }) {
        mLines[code]->setVisible(!horizontal);
        if (mTags[code])
            mTags[code]->setVisible(!horizontal);
    }
}

void WaveCursor::closeCursor(int type)
{
    const int horizontal[2] = { kHB, kHA };
    const int vertical[2] = { kVA, kVB };
    const int *codes = type == 0 ? horizontal : vertical;
    for (int i = 0; i < 2; ++i) {
        const int code = codes[i];
        mLines[code]->setVisible(false);
        if (mTags[code])
            mTags[code]->setVisible(false);
    }
}

void WaveCursor::mousePress(QMouseEvent *event)
{
    if (!mSwitch || mMonitor || !event)
        return;
    if (event->button() == Qt::LeftButton) {
        const QPointF p(event->pos()); // whole pixels
        // The first line within reach wins, not the nearest: a press 12 pixels from vertical A and
        // 3 from vertical B takes A. At most one line is grabbed per press.
        for (int code : { kVA, kVB, kHA, kHB }) {
            QCPItemLine *l = mLines[code];
            if (!l->visible())
                continue;
            // A negative result means no hit, so the upper limit alone would not do.
            const double distance = l->selectTest(p, false);
            if (distance >= 0 && distance <= kGrabDistance) {
                mGrabbed[code] = true;
                // The grabbed line becomes 2 wide and the others 1. The release does not undo
                // this, so the last line taken stays marked.
                setLineWidth(code == kHB ? 2 : 1, code == kHA ? 2 : 1, code == kVA ? 2 : 1,
                    code == kVB ? 2 : 1);
                emit sigCurSelectCursor(code);
                break;
            }
        }
    }
    if (anyGrabbed())
        emit sigCursorSelected(true);
}

void WaveCursor::mouseMove(QMouseEvent *event)
{
    if (!mSwitch || mMonitor || !event)
        return;
    const QPoint p = event->pos();
    // Converted to divisions on the fixed axes. Outside the axis rectangle the result can fall
    // below 0 or above 10, which moveCursor() limits.
    const double x = mPlot->xAxis->pixelToCoord(p.x());
    const double y = mPlot->yAxis->pixelToCoord(p.y());
    if (mGrabbed[kVA])
        moveCursor(kVA, x);
    else if (mGrabbed[kVB])
        moveCursor(kVB, x);
    else if (mGrabbed[kHA])
        moveCursor(kHA, y);
    else if (mGrabbed[kHB])
        moveCursor(kHB, y);
}

void WaveCursor::mouseRelease(QMouseEvent *event)
{
    Q_UNUSED(event)
    if (!mSwitch || mMonitor)
        return;
    // A click that grabbed nothing ends without a signal.
    if (anyGrabbed()) {
        std::fill(std::begin(mGrabbed), std::end(mGrabbed), false);
        emit sigCursorSelected(false);
    }
}

void WaveCursor::moveCursor(int type, double pos)
{
    const double v = clampDiv(pos);
    const double vA = mLines[kVA]->start->coords().x();
    const double vB = mLines[kVB]->start->coords().x();
    const double hA = mLines[kHA]->start->coords().y();
    const double hB = mLines[kHB]->start->coords().y();
    // Signed distances from A to B, negative when B lies before A, read before any line is moved.
    const double dV = vB - vA;
    const double dH = hB - hA;
    if (type < 0 || type > 3)
        return;
    if (!mLinkage) {
        setCursorPos(type, v, 0, true);
        return;
    }
    double a = 0;
    double b = 0;
    switch (type) {
    case kVA:
    case kHA: {
        const double d = type == kVA ? dV : dH;
        // The linked line may hit an edge first, and then it sets the position of both. With A at
        // 2 and B at 5, dragging A to 8 would put B at 11, so they stop at 7 and 10.
        a = v;
        b = v + d;
        if (b < 0) {
            a = -d;
            b = 0;
        } else if (b > 10) {
            a = 10 - d;
            b = 10;
        }
        break;
    }
    case kVB:
    case kHB: {
        const double d = type == kVB ? dV : dH;
        // The same from B's side: with A at 2 and B at 5, dragging B to 1 would put A at -2, so
        // they stop at 0 and 3.
        a = v - d;
        b = v;
        if (a < 0) {
            a = 0;
            b = d;
        } else if (a > 10) {
            a = 10;
            b = 10 + d;
        }
        break;
    }
    }
    // One combined code reports both positions in a single signal, A first whichever line was
    // dragged.
    setCursorPos(type == kVA || type == kVB ? 5 : 4, a, b, true);
}

void WaveCursor::setLineWidth(int hB, int hA, int vA, int vB)
{
    // Reorders the parameters into line code order, which the loop below relies on.
    const int widths[4] = { vA, vB, hB, hA };
    for (int code = 0; code < 4; ++code)
        mLines[code]->setPen(
            QPen(mColor, widths[code], Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    // The only place in this class that asks for a replot itself.
    WaveReplotTimer::requestFor(mPlot);
}
