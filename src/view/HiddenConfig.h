#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace Ui {
class HiddenConfig;
}

// The service window that writes a new model code and serial number into a
// connected unit. Nothing in the touch interface opens it: the key filter
// shows and closes it on a key chord from an attached keyboard. The
// process's window (getInstance) is the view of the service settings
// (base/ServiceSettings.h): it shows the rows of the connected wireless
// units the unit connection model publishes there; OK emits
// sigWirelessChange, which goes on to the settings, and the board links that
// own the named unit send the change. The window itself sends, checks and
// stores nothing.
class HiddenConfig : public QWidget
{
    Q_OBJECT
public:
    // The one window of the process, built (hidden, without parent) on first
    // use and tied to the service settings.
    static HiddenConfig *getInstance();

    explicit HiddenConfig(QWidget *parent = nullptr);
    ~HiddenConfig() override;

    // Keeps the unit-table rows ("no", "model", "serial") and lists their
    // names; the edits then show the first row's model and serial.
    void setWirelessMsg(const QJsonArray &rows);
    // Replaces the combo's entries with `names`, in order.
    void setWirelessName(const QStringList &names);

signals:
    void sigWirelessChange(QString unitName, QString model, QString Serial);

private:
    void onUnitIndexChanged(int index);
    void onOkClicked();

    Ui::HiddenConfig *ui;
    QJsonArray unitRows;
};
