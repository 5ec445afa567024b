#pragma once

#include <QObject>

class FileControl;
class QQmlApplicationEngine;
class UnitControl;

// System information and the upgrades (context property "SystemMessage").
class SystemMessage : public QObject
{
    Q_OBJECT
public:
    explicit SystemMessage(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, UnitControl *unitControl, FileControl *fileControl);
    void setRootObject(QObject *root);
    void initArgs();

public slots:
    // The System Upgrade popup's "Upgrade" (root "sigUpgrade()").
    void onUpgradeClicked();
    // The System Upgrade popup opens (root "sigUpgradsPopup()").
    void onUpgradePopup();

private:
    UnitControl *mUnitControl = nullptr;
    FileControl *mFileControl = nullptr;
    QObject *mRootObject = nullptr;
};
