#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QQuickPaintedItem>
#include <QRect>
#include <QString>
#include <QTimer>

#include <memory>

class ChannelModel;
class WaveMainPlot;
class QMouseEvent;
class QWheelEvent;

// The waveform item of the touch interface (QML type WaveItem 1.0, the
// object "waveObj"). It owns the waveform plot, a widget that is never shown:
// the plot is sized to the item, rendered into the item's frame buffer after
// each replot and handed copies of the item's mouse and wheel events. It
// turns the plot's screen count into the properties of the page's scroll
// bar, and it is the one object through which the controls talk to the plot:
// its signals are relayed to the plot's slots, and the plot's to its own.
class WavePaintedItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(double scrollSize READ scrollSize WRITE setScrollSize NOTIFY scrollSizeChanged)
    Q_PROPERTY(double scrollPos READ scrollPos WRITE setScrollPos NOTIFY scrollPosChanged)
    Q_PROPERTY(
        double curScrollPos READ getCurScrollPos WRITE setCurScrollPos NOTIFY sigCurScrollPos)
public:
    explicit WavePaintedItem(QQuickItem *parent = nullptr);
    ~WavePaintedItem() override;

    void paint(QPainter *painter) override;

    // The plot, for the tests and the benchmarks.
    WaveMainPlot *plot() const { return mWaveMainPlot.get(); }

    // Relays to the plot.
    void setXAxisLabelType(int type);
    void setRecordInterval(double seconds);

    // The scroll bar: size and position of one screen among the run's.
    double scrollSize() const { return mScrollSize; }
    void setScrollSize(double size);
    double scrollPos() const { return mScrollPos; }
    void setScrollPos(double pos);
    double getCurScrollPos() const { return mCurScrollPos; }
    // The page moved the bar: the screen under it is shown, or during a run
    // the live view is left for browsing (or taken up again at the last
    // screen).
    void setCurScrollPos(double pos);

    int pageCount() const { return mPageCount; }
    int currentPage() const { return mCurrentPage; }
    // Repaints asked for since construction.
    int repaintCount() const { return mRepaintCount; }

public slots:
    void onChartViewReplot();
    void updateChartViewSize();
    void updateTriger();

signals:
    // To the plot.
    void sigSwitchChName(QString chName, bool state);
    // A channel's vertical axis shows lower to upper.
    void sigSetYAxisRange(QString chName, double lower, double upper);
    void sigTimeDivChange(double timeDiv);
    void sigAppointRangeData(QList<double> xData, QMap<QString, QList<double>> yData);
    void sigResetGraph(bool state);
    // The main screen's "TRACK" button.
    void sigTrackClicked();
    // A channel's trace takes a new colour.
    void sigChColor(QString chName, QColor color);
    void sigYScaleName(QString scaleName, bool isRaise);
    void sigCHLabelSwitch(bool state);
    void sigCurXVal(double val);
    void sigCursorSwitch(bool state);
    void sigCursorType(int type);
    void sigCursorAMove(int num);
    void sigCursorBMove(int num);
    void sigCursorLinkage(bool state);
    void sigUpdateCursorVal();
    void sigSetWaveBgColor(int type);
    void sigTrigSwitch(bool state);
    void sigTrigPoint(int val);
    void sigTrigTime(QString time);
    // The channel registry the plot reads its channels from.
    void sigChModel(ChannelModel *chModel);
    void sigMonitorModel(bool state);
    void sigMoveWave(int val);

    // From the plot.
    void sigCurrSelectChOfWave(QString chName);
    // Browsing started or ended (also when the bar is moved during a run).
    void sigBrowseState(bool state);
    void sigGetAppointRangeData(double lower, double upper);
    // The user dragged a channel's trace: its zero line now sits at `val`
    // of the axis height (0.5 the middle), rounded to two decimals.
    void sigChZeroPos(QString chName, double val);
    void sigVerticalCursorXVal(double val, double valLink = 0);
    void sigCurSelectCursor(int type);

    // The item's own.
    void sigDoubleClick();
    void scrollSizeChanged();
    void scrollPosChanged();
    void sigCurScrollPos();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void initConn();
    void routeMouseEvents(QMouseEvent *event);
    void routeWheelEvents(QWheelEvent *event);
    void onTimeDivChange(double timeDiv);
    void onTestState(bool state);
    void onScrollBarRange(int pages);
    void onScrollBarVal(int page);

    std::unique_ptr<WaveMainPlot> mWaveMainPlot;
    int mPageCount = 1;
    int mCurrentPage = 0;
    double mScrollSize = 1;
    double mScrollPos = 0;
    double mCurScrollPos = 0;
    // Members, not shared statics: each item repaints its own rectangle, and
    // no timer outlives the application.
    QTimer mUpdateTmr;
    QRect mPlotRc;
    int mRepaintCount = 0;
};
