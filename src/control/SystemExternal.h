#pragma once

#include <QObject>

class QQmlApplicationEngine;

// The settings of the external control terminal (context property
// "SystemExternal").
class SystemExternal : public QObject
{
    Q_OBJECT
public:
    explicit SystemExternal(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine);
    void setRootObject(QObject *root);
    void initArgs();

private:
    QObject *mRootObject = nullptr;
};
