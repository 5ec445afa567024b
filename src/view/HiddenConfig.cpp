#include "view/HiddenConfig.h"

#include "base/ServiceSettings.h"
#include "ui_hiddenconfig.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {
// The single window; built on first use and kept for the whole run.
HiddenConfig *hiddenConfigWin = nullptr;
} // namespace

HiddenConfig *HiddenConfig::getInstance()
{
    if (!hiddenConfigWin) {
        hiddenConfigWin = new HiddenConfig;
        // The process's window is the view of the service settings: it shows
        // the published rows and hands its change on to the links.
        ServiceSettings *settings = ServiceSettings::getInstance();
        if (settings->hasWirelessRows())
            hiddenConfigWin->setWirelessMsg(settings->wirelessRows());
        connect(settings, &ServiceSettings::sigWirelessRows, hiddenConfigWin,
            &HiddenConfig::setWirelessMsg);
        connect(hiddenConfigWin, &HiddenConfig::sigWirelessChange, settings,
            &ServiceSettings::sigWirelessChange);
    }
    return hiddenConfigWin;
}

HiddenConfig::HiddenConfig(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::HiddenConfig)
{
    ui->setupUi(this); // also sets the translated title
    // Only stays-on-top: the window keeps its frame and title bar.
    setWindowFlags(Qt::WindowStaysOnTopHint);

    connect(ui->comboBox_name, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &HiddenConfig::onUnitIndexChanged);
    connect(ui->pushButton_ok, &QPushButton::clicked, this, &HiddenConfig::onOkClicked);
}

HiddenConfig::~HiddenConfig()
{
    if (hiddenConfigWin == this)
        hiddenConfigWin = nullptr;
    delete ui;
}

void HiddenConfig::setWirelessMsg(const QJsonArray &rows)
{
    unitRows = rows;
    QStringList names;
    for (const QJsonValue &row : rows)
        names.append(row.toObject().value(QStringLiteral("no")).toString());
    // Clearing the combo and filling it again brings the first row's values
    // into the edits, over whatever the operator had typed.
    setWirelessName(names);
}

void HiddenConfig::setWirelessName(const QStringList &names)
{
    ui->comboBox_name->clear();
    ui->comboBox_name->addItems(names);
}

void HiddenConfig::onUnitIndexChanged(int index)
{
    if (index < 0 || unitRows.isEmpty()) {
        ui->lineEdit_model->setText(QString());
        ui->lineEdit_serial->setText(QString());
        return;
    }
    // A name list longer than the rows (setWirelessName alone) has no
    // stored values for its extra names.
    const QJsonObject row = unitRows.at(index).toObject();
    ui->lineEdit_model->setText(row.value(QStringLiteral("model")).toString());
    ui->lineEdit_serial->setText(row.value(QStringLiteral("serial")).toString());
}

void HiddenConfig::onOkClicked()
{
    emit sigWirelessChange(
        ui->comboBox_name->currentText(), ui->lineEdit_model->text(), ui->lineEdit_serial->text());
}
