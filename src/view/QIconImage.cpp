/*
 * Stores a QIcon and draws it in its normal, off state, with the item's size cut down to whole
 * pixels.
 */
#include "view/QIconImage.h"

#include <QPainter>

QIconImage::QIconImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

QIcon QIconImage::icon() const
{
    return mIcon;
}

void QIconImage::setIcon(const QIcon &icon)
{
    mIcon = icon;
}

void QIconImage::paint(QPainter *painter)
{
    mIcon.paint(painter, QRect(0, 0, int(width()), int(height())), Qt::AlignCenter, QIcon::Normal,
        QIcon::Off);
}
