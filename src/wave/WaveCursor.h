#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <qcustomplot.h>

class QMouseEvent;

// The cursor lines A and B of the waveform plot: two vertical (time) and
// two horizontal (value) dashed lines with "A"/"B" tags, placed in
// divisions (0 to 10) of the plot's bottom and left axes, grabbed and moved
// with the mouse. Line codes: 0 vertical A, 1 vertical B, 2 horizontal B,
// 3 horizontal A, 4 both horizontal lines, 5 both vertical lines.
class WaveCursor : public QObject
{
    Q_OBJECT
public:
    // A press grabs a line at most this many pixels away.
    static constexpr double kGrabDistance = 15;

    explicit WaveCursor(QCustomPlot *plot);

    void init();
    void openCursor(int type);
    void closeCursor(int type);
    void setCursorPos(int type, double pos, double posLink, bool emitSignal);
    void moveCursor(int type, double pos);
    void setLineWidth(int hB, int hA, int vA, int vB);
    void setCursorSwitch(bool state) { mSwitch = state; }
    void setCursorLinkage(bool state) { mLinkage = state; }
    void setMonitorState(bool state) { mMonitor = state; }

    // The line and tag of code 0 to 3 (null for any other code).
    QCPItemLine *line(int code) const;
    QCPItemText *tag(int code) const;
    bool isGrabbed(int code) const;
    QColor color() const { return mColor; }

signals:
    void sigCursorSelected(bool state);
    void sigCursorLinePos(int type, double pos, double posLink);
    void sigCurSelectCursor(int type);

public slots:
    void mousePress(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseRelease(QMouseEvent *event);

private:
    void createPair(int code, const QString &text, Qt::Alignment align, double pos);
    void placeOne(int code, double pos);
    bool anyGrabbed() const;

    QCustomPlot *mPlot;
    // Indexed by line code 0 to 3.
    QCPItemLine *mLines[4] = { nullptr, nullptr, nullptr, nullptr };
    QPointer<QCPItemText> mTags[4];
    bool mGrabbed[4] = { false, false, false, false };
    QColor mColor { 0xE0, 0x40, 0xFB };
    bool mSwitch = false;
    bool mLinkage = false;
    bool mMonitor = false;
};
