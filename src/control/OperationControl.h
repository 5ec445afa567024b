#pragma once

#include "model/OperationModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class ChannelControl;
class QQmlApplicationEngine;
class UnitBase;

// The operation screens (context property "OperationControl"): the numerical
// calculation table, kept in "config/operation.conf" (the model's file), and
// the settings of the wave-math channels, kept in the wave-math unit's file.
class OperationControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList allType READ getAllType WRITE setAllType NOTIFY sigAllType)
    Q_PROPERTY(QStringList allMethod READ getAllMethod WRITE setAllMethod NOTIFY sigAllMethod)
    Q_PROPERTY(
        bool numCalcSwitch READ getNumCalcSwitch WRITE setNumCalcSwitch NOTIFY sigNumCalcSwitch)
    Q_PROPERTY(
        QStringList allUnitName READ getAllUnitName WRITE setAllUnitName NOTIFY sigAllUnitName)
    Q_PROPERTY(QJsonArray numericalCalc READ getNumericalCalc WRITE setNumericalCalc NOTIFY
            sigNumericalCalc)
    Q_PROPERTY(QJsonObject numericalCalcRow READ getNumericalCalcRow WRITE setNumericalCalcRow
            NOTIFY sigNumericalCalcRow)
    Q_PROPERTY(QJsonArray waveCalcFormula READ getWaveCalcFormula WRITE setWaveCalcFormula NOTIFY
            sigWaveCalcFormula)
    Q_PROPERTY(QJsonArray waveCalcDisplay READ getWaveCalcDisplay WRITE setWaveCalcDisplay NOTIFY
            sigWaveCalcDisplay)
    Q_PROPERTY(QJsonObject copyData READ getCopyData WRITE setCopyData NOTIFY sigCopyData)
    Q_PROPERTY(QString chNameOfFormula READ getChNameOfFormula WRITE setChNameOfFormula NOTIFY
            sigChNameOfFormula)
    Q_PROPERTY(QJsonObject configFormulaArgs READ getConfigFormulaArgs WRITE setConfigFormulaArgs
            NOTIFY sigConfigFormulaArgs)
    Q_PROPERTY(QString pageField READ getPageField WRITE setPageField NOTIFY sigPageField)
    Q_PROPERTY(QString chNameOfFourOper READ getChNameOfFourOper WRITE setChNameOfFourOper NOTIFY
            sigChNameOfFourOper)
    Q_PROPERTY(QJsonObject configFourOperArgs READ getConfigFourOperArgs WRITE setConfigFourOperArgs
            NOTIFY sigConfigFourOperArgs)
public:
    explicit OperationControl(QObject *parent = nullptr);

    void init(QQmlApplicationEngine &engine, ChannelControl *channelControl);
    void setRootObject(QObject *root);
    void initArgs();
    // Factory settings: switch off, every row back to "OFF" over "ALL CH".
    // The stored table stays until the next row edit.
    void initProperty();
    // The record interval of the runs (seconds), for the calculations.
    void setRecordInterval(double seconds);

    QStringList getAllType() const { return mAllType; }
    void setAllType(QStringList types);
    QStringList getAllMethod() const { return mAllMethod; }
    void setAllMethod(QStringList methods);
    bool getNumCalcSwitch() const { return mNumCalcSwitch; }
    void setNumCalcSwitch(bool on);
    QStringList getAllUnitName() const { return mAllUnitName; }
    void setAllUnitName(QStringList names);
    QJsonArray getNumericalCalc() const { return mNumericalCalc; }
    void setNumericalCalc(QJsonArray rows);
    QJsonObject getNumericalCalcRow() const { return mNumericalCalcRow; }
    void setNumericalCalcRow(QJsonObject row);
    QJsonArray getWaveCalcFormula() const { return mWaveCalcFormula; }
    void setWaveCalcFormula(QJsonArray rows);
    QJsonArray getWaveCalcDisplay() const { return mWaveCalcDisplay; }
    void setWaveCalcDisplay(QJsonArray rows);
    QJsonObject getCopyData() const { return mCopyData; }
    void setCopyData(QJsonObject data);
    QString getChNameOfFormula() const { return mChNameOfFormula; }
    void setChNameOfFormula(QString chName);
    QJsonObject getConfigFormulaArgs() const { return mConfigFormulaArgs; }
    void setConfigFormulaArgs(QJsonObject args);
    QString getPageField() const { return mPageField; }
    void setPageField(QString page);
    QString getChNameOfFourOper() const { return mChNameOfFourOper; }
    void setChNameOfFourOper(QString chName);
    QJsonObject getConfigFourOperArgs() const { return mConfigFourOperArgs; }
    void setConfigFourOperArgs(QJsonObject args);

    OperationModel mOperationModel;

    // Tells the user that the wave-math channels' switches and calculations
    // cannot change now (prompt 52); the operation pages call it when a
    // locked setting is touched.
    Q_INVOKABLE void promptRunLock() const;

public slots:
    // One edit of the numerical table (root
    // "numericalchange(QVariant, QVariant, QVariant)"): row 1 to 10.
    void onNumClacChange(QVariant index, QVariant label, QVariant val);
    // One edit of a wave-math channel (root
    // "waveformchange(QString, QString, QVariant)"). While a run or monitor
    // mode is active a channel's switch and what it computes (formula type,
    // formula, token list, the setup of types 1 to 4, a copy) are refused
    // with prompt 52: the run records them as it started. Colour, scale and
    // unit stay free.
    void onWaveformChange(QString chName, QString label, QVariant val);
    // Root "operationcontrol(bool)".
    void initUI(bool state);

signals:
    void sigAllType();
    void sigAllMethod();
    void sigNumCalcSwitch();
    void sigAllUnitName();
    void sigNumericalCalc();
    void sigNumericalCalcRow();
    void sigWaveCalcFormula();
    void sigWaveCalcDisplay();
    void sigCopyData();
    void sigChNameOfFormula();
    void sigConfigFormulaArgs();
    void sigPageField();
    void sigChNameOfFourOper();
    void sigConfigFourOperArgs();
    // A run started (true) or stopped (false); the model follows it.
    void sigTestState(bool state);
    // The formula text or label of a wave channel, for the formula page.
    void sigFormula(QString formula);
    // A wave channel's unit changed.
    void sigUnitsChange();

private:
    void loadArgs();
    // Every row back to type 0 over "ALL CH", shown.
    void resetRows();
    // The table as the page shows it (rows checked against the live units).
    QJsonArray rowsJson();
    // The wave-math unit; null (and logged under `operation`) without a
    // channel control or a wave unit.
    QSharedPointer<UnitBase> waveUnit(const char *operation) const;
    // True, logged and with the prompt, while a run or monitor mode is
    // active.
    bool refusedDuringRun(const QString &what) const;
    // Applies one table edit to `row`; false when the value is refused.
    bool applyNumEdit(NumericalArgs &row, const QString &label, const QVariant &val);
    // Applies one wave-channel edit to its record; false when refused (or,
    // for an empty four-arithmetic formula, ignored).
    bool applyWaveEdit(UnitBase &wave, ChMessage &ch, const QString &chName, const QString &label,
        const QVariant &val);

    ChannelControl *mChannelControl = nullptr;
    QObject *mRootObject = nullptr;

    QStringList mAllType;
    QStringList mAllMethod;
    bool mNumCalcSwitch = false;
    QStringList mAllUnitName { QStringLiteral("ALL CH") };
    QJsonArray mNumericalCalc;
    QJsonObject mNumericalCalcRow;
    QJsonArray mWaveCalcFormula;
    QJsonArray mWaveCalcDisplay;
    QJsonObject mCopyData;
    QString mChNameOfFormula;
    QJsonObject mConfigFormulaArgs;
    QString mPageField;
    QString mChNameOfFourOper;
    QJsonObject mConfigFourOperArgs;
};
