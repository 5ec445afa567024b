#pragma once

#include "ModelBase.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class BufferFileOpr;
class QQuickWindow;

// The save engine: automatic data files during a run, manual waveform,
// screenshot and numeric-result saves.
class SaveModel : public ModelBase
{
    Q_OBJECT
public:
    explicit SaveModel(QObject *parent = nullptr);

    // Grabs the window and saves the image as the manual save file.
    void screenShot(QQuickWindow *win);

    // ---- what a measurement run drives (saving off: nothing is saved) ----
    void setBufferFileOpr(BufferFileOpr *buffer);
    void setRecordInterval(double seconds);
    // True: the run may start.
    bool autoSaveStart();
    void setTrigTime(QString trigTime);
    void autoSaveHeadMsg();
    void autoSaveData(QString channel, float value);
    void autoSaveDataToFile();
    void autoSaveEnd();
    void setDataNum(qint64 num);
    void numCalcData(QPair<QStringList, QStringList> namesAndUnits, QList<double> values);

public slots:
    // Saves at once by the manual save type (root "savemanual()", the
    // front-panel "Quick Save").
    void onManualSave();

signals:
    // An image save asks the root window for a screenshot.
    void sigScreenShot();
};
