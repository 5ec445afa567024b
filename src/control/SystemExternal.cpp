#include "SystemExternal.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>

SystemExternal::SystemExternal(QObject *parent)
    : QObject(parent)
{
}

void SystemExternal::init(QQmlApplicationEngine &engine)
{
    engine.rootContext()->setContextProperty(QStringLiteral("SystemExternal"), this);
}

void SystemExternal::setRootObject(QObject *root)
{
    mRootObject = root;
}

void SystemExternal::initArgs()
{
}
