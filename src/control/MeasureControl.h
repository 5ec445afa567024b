#pragma once

#include <QObject>

class QQmlApplicationEngine;

// The measurement settings of the measure screen (context property
// "MeasureControl"): record interval, repetition and recording length.
class MeasureControl : public QObject
{
    Q_OBJECT
public:
    explicit MeasureControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine);
    void setRootObject(QObject *root);
    void initArgs();

public slots:
    // Root "measurecontrol(bool)".
    void initUI(bool state);

private:
    QObject *mRootObject = nullptr;
};
