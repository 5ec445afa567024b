#include "MeasureControl.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

MeasureControl::MeasureControl(QObject *parent)
    : QObject(parent)
{
}

void MeasureControl::init(QQmlApplicationEngine &engine)
{
    engine.rootContext()->setContextProperty(QStringLiteral("MeasureControl"), this);
}

void MeasureControl::setRootObject(QObject *root)
{
    mRootObject = root;
    connect(root, SIGNAL(measurecontrol(bool)), this, SLOT(initUI(bool)));
}

void MeasureControl::initArgs()
{
}

void MeasureControl::initUI(bool state)
{
    qInfo() << "initUI" << state;
}
