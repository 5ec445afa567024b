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
// shows and closes it on a key chord from an attached keyboard. The unit
// connection model hands it the rows of the connected wireless units; OK
// emits sigWirelessChange, and the board links that own the named unit send
// the change. The window itself sends, checks and stores nothing.
class HiddenConfig : public QWidget
{
    Q_OBJECT
public:
    // The one window of the process, built (hidden, without parent) on first use.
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
