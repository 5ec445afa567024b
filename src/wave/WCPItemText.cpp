/*
 * Each unrotated draw collects the current Look, compares it with the one the kept picture was
 * made from, repaints only if they differ and copies the picture to the item's position.
 * paintPicture sets mPicture, mBoxRect, mClipPad and mLook together, and draw places the copy from
 * that same set. The position is not part of Look, so moving the item leaves the picture valid.
 */
#include "wave/WCPItemText.h"

#include <QPainter>

#include <cmath>

// A property that paintPicture uses has to be compared here; one left out could change without the
// picture being repainted.
bool WCPItemText::Look::operator==(const Look &o) const
{
    return text == o.text && font == o.font && color == o.color && pen == o.pen
        && brush == o.brush && padding == o.padding && textAlignment == o.textAlignment
        && positionAlignment == o.positionAlignment
        && antialiased == o.antialiased && pixelRatio == o.pixelRatio;
}

WCPItemText::WCPItemText(QCustomPlot *parentPlot)
    : QCPItemText(parentPlot)
{
}

WCPItemText::Look WCPItemText::currentLook(const QCPPainter *painter) const
{
    Look look;
    // The font, colour, pen and brush getters give the selected variants while the item is
    // selected, so selection needs no field of its own.
    look.text = text();
    look.font = mainFont();
    look.color = mainColor();
    look.pen = mainPen();
    look.brush = mainBrush();
    look.padding = padding();
    look.textAlignment = int(textAlignment());
    look.positionAlignment = int(positionAlignment());
    look.antialiased = painter->antialiasing();
    look.pixelRatio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
    return look;
}

void WCPItemText::paintPicture(const Look &look)
{
    // The geometry of the base's drawing, for a position at (0, 0).
    const QFontMetrics metrics(look.font);
    QRect textRect = metrics.boundingRect(
        0, 0, 0, 0, Qt::TextDontClip | Qt::Alignment(look.textAlignment), look.text);
    QRect boxRect = textRect.adjusted(-look.padding.left(), -look.padding.top(),
        look.padding.right(), look.padding.bottom());
    // The anchor is turned into the box's top left corner: a box 40 wide aligned right starts at x
    // = -40.
    const QPointF textPos = getTextDrawPoint(QPointF(0, 0), boxRect, Qt::Alignment(look.positionAlignment));
    textRect.moveTopLeft(textPos.toPoint() + QPoint(look.padding.left(), look.padding.top()));
    boxRect.moveTopLeft(textPos.toPoint());
    mBoxRect = boxRect;
    mClipPad = int(std::ceil(look.pen.widthF()));

    const QSize size = boxRect.size() + QSize(2 * mClipPad, 2 * mClipPad);
    // Sized in device pixels: a 40 by 20 box with a pen 1.5 wide gets a margin of 2, so 44 by 24,
    // and at a pixel ratio of 2 the image is 88 by 48.
    mPicture = QImage(size * look.pixelRatio, QImage::Format_ARGB32_Premultiplied);
    mPicture.setDevicePixelRatio(look.pixelRatio);
    mPicture.fill(Qt::transparent);
    QCPPainter painter(&mPicture);
    painter.setAntialiasing(look.antialiased);
    // The box may start at negative coordinates; this moves its corner to (mClipPad, mClipPad)
    // inside the image.
    painter.translate(mClipPad - boxRect.left(), mClipPad - boxRect.top());
    painter.setFont(look.font);
    if ((look.brush.style() != Qt::NoBrush && look.brush.color().alpha() != 0)
        || (look.pen.style() != Qt::NoPen && look.pen.color().alpha() != 0)) {
        painter.setPen(look.pen);
        painter.setBrush(look.brush);
        painter.drawRect(boxRect);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look.color));
    painter.drawText(
        textRect, Qt::TextDontClip | Qt::Alignment(look.textAlignment), look.text);
    painter.end();
    mLook = look;
    mHavePicture = true;
}

void WCPItemText::draw(QCPPainter *painter)
{
    if (!qFuzzyIsNull(rotation())) {
        QCPItemText::draw(painter);
        return;
    }
    const Look look = currentLook(painter);
    if (!mHavePicture || !(look == mLook))
        paintPicture(look);
    if (mLook.text.isEmpty() && mPicture.isNull())
        return;
    // The base draws at the position moved by the whole-pixel offset of
    // the box; the picture goes there, on whole pixels.
    const QPointF pos = position->pixelPosition();
    // For example, x = 10.6 with a box left of -20 and a margin of 1 gives 11 - 20 - 1 = -10.
    const QPoint topLeft(qRound(pos.x()) + mBoxRect.left() - mClipPad,
        qRound(pos.y()) + mBoxRect.top() - mClipPad);
    const QRect bounds(topLeft, mPicture.size() / mPicture.devicePixelRatio());
    if (!bounds.intersects(clipRect()))
        return;
    // The picture already holds the half-pixel shift an antialiased painter
    // applies; it goes onto whole device pixels.
    painter->save();
    painter->setAntialiasing(false);
    painter->drawImage(topLeft, mPicture);
    painter->restore();
}
