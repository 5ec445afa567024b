#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>

// The hidden service settings between the unit table, the service window
// and the board links: the unit connection model publishes the rows of the
// connected wireless units ("no", "model", "serial"), the service window
// shows them and asks for a unit's new model and serial number, and the
// links that own the named unit send it. The window is only the view of it.
// One instance per process, GUI thread.
class ServiceSettings : public QObject
{
    Q_OBJECT
public:
    static ServiceSettings *getInstance();

    // Keeps the rows and emits sigWirelessRows (every time, also unchanged).
    void setWirelessRows(const QJsonArray &rows);
    QJsonArray wirelessRows() const { return mRows; }
    // Whether rows were ever published.
    bool hasWirelessRows() const { return mRowsPublished; }

signals:
    void sigWirelessRows(QJsonArray rows);
    // A unit's new model and serial number, asked for by the service window.
    void sigWirelessChange(QString unitName, QString model, QString Serial);

private:
    ServiceSettings() = default;

    QJsonArray mRows;
    bool mRowsPublished = false;
};
