/*
 * Writes PDF pages in flat colours computed from language and page number, so a test can tell from
 * a rendered pixel which page it sees.
 */
#include "HelpManual.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

QColor manualPageColour(int language, int page)
{
    // 47 shares no factor with 360, so hues repeat only after 360 pages; page 1 of language 0 has
    // hue 47.
    return QColor::fromHsv((page * 47 + language * 23) % 360, language ? 140 : 255, 220);
}

QColor manualBandColour(int language, int page)
{
    // Half a turn from the page's hue, and darker.
    return QColor::fromHsv((page * 47 + language * 23 + 180) % 360, 255, 90);
}

void writeManual(const QString &file, const QVector<QSize> &pages, int language, int band)
{
    QPdfWriter writer(file);
    writer.setResolution(72); // one painter unit is one PDF point
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto sizeOf
        = [](const QSize &points) { return QPageSize(points, QString(), QPageSize::ExactMatch); };
    // The list must not be empty. A size applies to the page begun after it, so it is set before
    // the painter starts and before each newPage().
    writer.setPageSize(sizeOf(pages.first()));
    QPainter painter(&writer);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(sizeOf(pages.at(i)));
            writer.newPage();
        }
        const QSize size = pages.at(i);
        painter.fillRect(QRect(QPoint(0, 0), size), manualPageColour(language, i));
        if (band > 0)
            painter.fillRect(QRect(0, size.height() - band, size.width(), band),
                manualBandColour(language, i));
    }
}
