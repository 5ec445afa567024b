#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QVector>

// Help manuals written for the tests: every page is filled with a colour of
// its own, so a rendered page tells which page it is, and the two languages
// use different colours. A band of another colour along the bottom of each
// page (its height in PDF points) tells whether the end of a page shows.

QColor manualPageColour(int language, int page);
QColor manualBandColour(int language, int page);

// Writes a manual whose pages have the given sizes in PDF points.
void writeManual(const QString &file, const QVector<QSize> &pages, int language, int band = 0);

// An A4 page in PDF points.
const QSize kA4Points(595, 842);
