#include "view/PDFItem.h"

#include "platform/Paths.h"

#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSettings>

#include <mupdf/fitz.h>

// MuPDF reports errors by longjmp out of fz_try: the MuPDF calls below sit in
// plain functions without C++ objects that need destructors, and every local
// changed inside fz_try and read after it is volatile.

namespace {

const char *const kPageKey = "PDF/CurrentPage";
// Scrolling this far past a page's bottom or top turns the page.
constexpr int kTurnDown = 596;
constexpr int kTurnUp = -100;

// Opens `file` and measures its first page. On failure nothing stays open.
fz_document *openDocument(fz_context *ctx, const char *file, int *count, fz_rect *bounds)
{
    fz_document *volatile doc = nullptr;
    fz_page *volatile page = nullptr;
    volatile bool ok = false;
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, file);
        *count = fz_count_pages(ctx, doc);
        if (*count <= 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "document has no pages");
        page = fz_load_page(ctx, doc, 0);
        *bounds = fz_bound_page(ctx, page);
        ok = true;
    }
    fz_always(ctx)
    {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    if (!ok) {
        fz_drop_document(ctx, doc);
        return nullptr;
    }
    return doc;
}

// Renders one page as RGB without alpha, or null when MuPDF cannot.
fz_pixmap *renderPage(fz_context *ctx, fz_document *doc, int number, float zoom)
{
    fz_pixmap *volatile pix = nullptr;
    fz_try(ctx)
    {
        pix = fz_new_pixmap_from_page_number(
            ctx, doc, number, fz_scale(zoom, zoom), fz_device_rgb(ctx), 0);
    }
    fz_catch(ctx)
    {
        pix = nullptr;
    }
    return pix;
}

bool registerHandlers(fz_context *ctx)
{
    volatile bool ok = true;
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    return ok;
}

} // namespace

PDFItem::PDFItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

PDFItem::~PDFItem()
{
    if (document)
        fz_drop_document(context, document);
    if (context)
        fz_drop_context(context);
    delete settings;
}

void PDFItem::closePDF()
{
    if (document)
        fz_drop_document(context, document);
    document = nullptr;
    if (context)
        fz_drop_context(context);
    context = nullptr;
    delete settings;
    settings = nullptr;
    pageHeight = 0;
    pageWidth = 0;
    setCount(0);
}

void PDFItem::initPDF()
{
    closePDF();

    // Our own build of the manual viewer runs against the installed MuPDF,
    // so the context is asked for that library's version.
    context = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!context) {
        qWarning() << "PDFItem: cannot create the MuPDF context";
        return;
    }
    if (!registerHandlers(context))
        qWarning() << "PDFItem: cannot register the document handlers";

    const QString path = platform::appDir()
        + (isCH ? QStringLiteral("/helpCH.pdf") : QStringLiteral("/helpEN.pdf"));
    qInfo() << "help manual" << path;
    if (!QFileInfo(path).isFile())
        return;

    settings = new QSettings(
        platform::path(QStringLiteral("/opt/korvanta/config.ini")), QSettings::IniFormat);
    const int stored = settings->value(kPageKey, 0).toInt();

    const QByteArray file = path.toUtf8();
    int count = 0;
    fz_rect bounds = fz_empty_rect;
    document = openDocument(context, file.constData(), &count, &bounds);
    if (!document) {
        // Like a missing manual: nothing shown, nothing turned, nothing stored.
        qWarning() << "help manual cannot be opened" << path;
        delete settings;
        settings = nullptr;
        return;
    }

    // Every page is laid out with the first page's size.
    pageHeight = int(bounds.y1 - bounds.y0);
    pageWidth = int(bounds.x1 - bounds.x0);
    // Set here on the GUI thread rather than while painting, which may run
    // on the render thread.
    setWidth(pageWidth * zoom);
    setHeight(pageHeight * zoom);

    // A remembered page beyond this manual (the other language's manual may
    // be longer) shows its nearest page; the store keeps it until a turn
    // settles.
    const int page = qBound(0, stored, count - 1);
    savedPage = page;
    setPage(page);
    setCount(count);
    update();
}

void PDFItem::setIsCH(int value)
{
    if (value == isCH)
        return;
    isCH = value;
    initPDF();
    emit sigIsCH();
}

void PDFItem::setYChanged(int y)
{
    if (y == yPosition)
        return;
    yPosition = y;
    // One turn per settled position: after a turn the page differs from the
    // settled one until moveEnd.
    if (pageCount > 0 && currentPage == savedPage) {
        if (y > kTurnDown)
            setPage(qMin(currentPage + 1, pageCount - 1));
        else if (y < kTurnUp)
            setPage(qMax(currentPage - 1, 0));
    }
    emit sigYChanged();
}

void PDFItem::moveEnd()
{
    if (currentPage == savedPage)
        return;
    update();
    savedPage = currentPage;
    if (settings) {
        settings->setValue(kPageKey, currentPage);
        settings->sync();
    }
    emit sigMoveEnd();
}

void PDFItem::paint(QPainter *painter)
{
    if (pageCount <= 0 || !document)
        return;
    fz_pixmap *pix = renderPage(context, document, currentPage, float(zoom));
    if (!pix)
        return;
    if (fz_pixmap_components(context, pix) == 3) {
        const QImage image(fz_pixmap_samples(context, pix), fz_pixmap_width(context, pix),
            fz_pixmap_height(context, pix), int(fz_pixmap_stride(context, pix)),
            QImage::Format_RGB888);
        // A page of another size than the first is drawn at its own size.
        painter->drawImage(0, 0, image.copy());
    }
    fz_drop_pixmap(context, pix);
}

void PDFItem::setPage(int page)
{
    if (page == currentPage)
        return;
    currentPage = page;
    emit sigCurrentPageChanged();
}

void PDFItem::setCount(int count)
{
    if (count == pageCount)
        return;
    pageCount = count;
    emit sigPageCountChanged();
}
