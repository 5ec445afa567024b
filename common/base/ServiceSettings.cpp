#include "base/ServiceSettings.h"

ServiceSettings *ServiceSettings::getInstance()
{
    // Kept for the whole run, as the windows and links that connect to it.
    static ServiceSettings *settings = new ServiceSettings;
    return settings;
}

void ServiceSettings::setWirelessRows(const QJsonArray &rows)
{
    mRows = rows;
    mRowsPublished = true;
    emit sigWirelessRows(rows);
}
