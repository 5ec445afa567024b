/*
 * Turns a record interval into its label and a moment into local-time header text.
 */
#include "DataHeader.h"

#include "GlobalConst.h"

QString DataHeader::recordIntervalText() const
{
    return timeDiv.value(recordInterval);
}

QString DataHeader::trigTimeText(const QDateTime &moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}
