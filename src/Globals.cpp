#include "Globals.h"

QStringList gChOpens;
QMap<QString, bool> gChannels;
QString BUFFER_PATH;
QElapsedTimer gElapsedTimer;
