#pragma once

#include "ModelBase.h"

#include <QObject>
#include <QString>

// The unit table: what each card slot and wireless unit reported, and the
// update interval each unit uses.
class UnitConnModel : public ModelBase
{
    Q_OBJECT
public:
    explicit UnitConnModel(QObject *parent = nullptr);

public slots:
    // Sets a unit's update interval (root "updateValChange(QString, QString)").
    void onUpdateValChange(QString unitName, QString val);
};
