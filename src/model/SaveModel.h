#pragma once

#include "ModelBase.h"

#include <QObject>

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

public slots:
    // Saves at once by the manual save type (root "savemanual()", the
    // front-panel "Quick Save").
    void onManualSave();

signals:
    // An image save asks the root window for a screenshot.
    void sigScreenShot();
};
