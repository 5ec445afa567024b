#pragma once

#include <QImage>
#include <QMargins>
#include <QRect>
#include <qcustomplot.h>

// A text item that draws a picture of itself kept from the last time its
// look changed. A label that only moves (a channel label follows its trace
// every period) then costs one image copy per replot instead of a text
// layout and glyph drawing; with hundreds of traces that is most of what
// the labels cost. The picture is drawn again whenever anything that shows
// changes: text, font, colours, pen, brush, padding, alignments, selection,
// antialiasing or the device's pixel ratio. A rotated text is drawn by the
// base as usual.
class WCPItemText : public QCPItemText
{
public:
    explicit WCPItemText(QCustomPlot *parentPlot);

protected:
    void draw(QCPPainter *painter) override;

private:
    struct Look
    {
        QString text;
        QFont font;
        QColor color;
        QPen pen;
        QBrush brush;
        QMargins padding;
        int textAlignment = 0;
        int positionAlignment = 0;
        bool antialiased = false;
        qreal pixelRatio = 1;
        bool operator==(const Look &o) const;
    };
    Look currentLook(const QCPPainter *painter) const;
    void paintPicture(const Look &look);

    Look mLook;
    bool mHavePicture = false;
    QImage mPicture;
    // The text box at its place for a position at (0, 0), and the margin
    // around it that the pen may draw into.
    QRect mBoxRect;
    int mClipPad = 0;
};
