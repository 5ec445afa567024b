#include "WavePaintedItem.h"

WavePaintedItem::WavePaintedItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void WavePaintedItem::paint(QPainter *)
{
}
