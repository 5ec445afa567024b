#pragma once

#include "ModelBase.h"

#include <QObject>
#include <QString>
#include <QVariant>

class UnitBase;

// The live registry of the unit objects and the one road by which a channel
// setting changes.
class ChannelModel : public ModelBase
{
    Q_OBJECT
public:
    explicit ChannelModel(QObject *parent = nullptr);

    // The live unit object of a unit identifier; null when there is none.
    UnitBase *modualMessage(int unitId);

public slots:
    // Applies one field (a LIST_FIELD key) of one channel; with isSave the
    // unit's settings file is rewritten. The root window's
    // "contchange(QString, QString, QString, QVariant)" reaches the
    // four-argument form.
    void listValChange(
        QString unitName, QString chName, QString fieldName, QVariant val, bool isSave = true);
};
