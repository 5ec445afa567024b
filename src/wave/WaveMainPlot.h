#pragma once

#include "wave/WavePlotBase.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class ChannelModel;
class QMouseEvent;
class UnitBase;
class WaveCursor;
class WaveGraph;
#include "wave/WCPItemLine.h"

// The waveform plot of a run or of monitor mode: one trace per switched-on
// channel against time (keys: seconds since the run's first sample) on a
// fixed 10 × 10 division grid, range labels, the trigger mark, channel
// labels and the cursors A and B, whose readings go to the value table. It
// never reads samples itself: the drawing tasks hand it the visible range,
// and it asks for another range (sigGetAppointRangeData) when the user
// browses. GUI thread only.
class WaveMainPlot : public WavePlotBase
{
    Q_OBJECT
public:
    explicit WaveMainPlot(QWidget *parent = nullptr);
    ~WaveMainPlot() override;

    void setRecordInterval(double seconds) { mRecordInterval = seconds; }
    void setXAxisLabelType(int type);
    void xAxisLabelType();
    void setTrigPointVisible(bool visible);
    void cursorDisplayVal(int type);
    void cursorXOnlyMove(int cursor, int num);
    void cursorLinkMove(int type, int num);
    void raiseSeletedWave(QString chName);
    void initTrigPoint();
    void initConn();

    // Read access for the waveform item and the tests.
    WaveCursor *cursor() const { return mCursor; }
    WaveGraph *graph(const QString &chName) const { return mGraphs.value(chName); }
    QStringList graphNames() const { return mGraphs.keys(); }
    QCPAxis *keyAxis() const { return mKeyAxis; }
    QCPAxis *selectedValueAxis() const { return mSelectedAxis; }
    QCPItemTracer *trigTracer() const { return mTrigTracer; }
    WCPItemLine *trigLine() const { return mTrigLine; }
    QCPItemText *trigText() const { return mTrigText; }
    bool isBrowsing() const { return mBrowsing; }
    // The waveform item's scroll bar left the live view (true) or went back
    // to the last screen.
    void setBrowsing(bool browsing) { mBrowsing = browsing; }
    bool isRunning() const { return !mNotRunning; }
    double newestKey() const { return mNewestKey; }
    double keyStep() const { return mKeyStep; }
    double screenWidth() const { return mScreenWidth; }
    // Positions in divisions: 0 vertical A, 1 vertical B, 2 horizontal B,
    // 3 horizontal A.
    double cursorPos(int code) const;
    QString yScaleName() const { return mYScaleName; }

signals:
    void sigGetAppointRangeData(double lower, double upper);
    void sigBrowseState(bool state);
    void sigScrollBarRange(int right);
    void sigScrollBarVal(int right);
    void sigCHLabelSwitch(bool state);
    void sigCurrSelectChOfWave(QString chName);
    void sigChZeroPos(QString chName, double val);
    void sigVerticalCursorXVal(double val, double valLink = 0);
    void sigTestState(bool state);
    void sigCurSelectCursor(int type);

public slots:
    void initPlot(QString chName, bool state);
    void onColorChange(QString chName, QColor color);
    void xKeyRangeChanged();
    void yKeyRangeChanged(double up, double down);
    void yAxisRangeChanged(QString chIndex, double lower, double upper);
    void xAxisRangeChanged(double timeDiv);
    void mouseSelectEvent(QMouseEvent *event);
    void onDataRangeUpdata(QList<double> xData, QMap<QString, QList<double>> yData);
    void clearAllGraph(bool state);
    void onScrollBarValueChange(int valueChanged);
    void onTrackClicked();
    void onYScaleName(QString scaleName, bool isRaise);
    void onCHLabelSwitch(bool state);
    void onCurrentXVal(double val);
    void onCursorSwitch(bool state);
    void onCursorType(int type);
    void onCursorLinkage(bool state);
    void onCursorAMove(int num);
    void onCursorBMove(int num);
    void onCursorLinePos(int type, double pos, double posLink);
    void onUpdataCursorVal();
    void onSetBgColor(int type);
    void onTrigSwitch(bool state) { mTrigSwitch = state; }
    void onTrigPoint(int val);
    void onTrigTime(QString time) { mTrigTime = time; }
    void onChModel(ChannelModel *chModel) { mChModel = chModel; }
    void onMonitorModel(bool state);
    void onMoveWave(int val);

protected:
    // The selection of a click is applied by the base on release, after its
    // mouseRelease signal; the drag axes follow the selection, so they are
    // picked once the base is done.
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void onCursorSelected(bool state);
    void setKeyRange(double lower, double upper);
    void restoreKeyDrag();
    void emitScrollBarRange(double key);
    void emitScrollBarVal(double screens);
    QString keyLabel(double key) const;
    QSharedPointer<UnitBase> unitOf(const QString &chName) const;
    bool isPulseLogic(const QString &chName) const;
    // The unit text and divisor of a channel's readings; false without a
    // live record.
    bool readingUnit(const QString &chName, QString &unit, double &divisor) const;
    // A key or encoder move of cursor A (or B) by num steps.
    void moveCursorBy(bool isA, int num);
    void moveHorizontal(bool isA, int num);
    void fillCursorDash();
    // Channel labels at the same height are stacked in the order of their
    // heights, as close to their traces as the others let them, within the
    // axis rectangle; run once the layout of a replot is done.
    void arrangeChannelLabels();

    bool mNotRunning = true;
    bool mBrowsing = false;
    QMap<QString, WaveGraph *> mGraphs;
    WaveCursor *mCursor = nullptr;
    ChannelModel *mChModel = nullptr;
    QCPAxis *mKeyAxis = nullptr;
    QPointer<QCPAxis> mSelectedAxis;
    QPointer<QCPItemTracer> mTrigTracer;
    QPointer<WCPItemLine> mTrigLine;
    QPointer<QCPItemText> mTrigText;
    QString mYScaleName = QStringLiteral("OFF");
    QString mScaleUnit;
    double mTimeDiv = 0;
    double mScreenWidth = 0;
    double mNewestKey = 0;
    double mLastKey = 0;
    double mFirstKey = 0;
    int mXLabelType = 0;
    double mRecordInterval = 0;
    bool mCursorSwitch = false;
    int mCursorType = 1;
    bool mLinkage = false;
    bool mTrigSwitch = false;
    bool mMonitor = false;
    int mTrigPoint = 0;
    int mTrigKey = 0;
    QString mTrigTime;
    double mKeyStep = 0;
    double mVCursorA = 10;
    double mVCursorB = 10;
    double mHCursorB = 10;
    double mHCursorA = 0;
    bool mCHLabelSwitch = true;
};
