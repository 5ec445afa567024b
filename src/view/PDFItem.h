#pragma once

#include <QQuickPaintedItem>

class QSettings;
struct fz_context;
struct fz_document;

// The QML item that shows the help manual ("helpEN.pdf" or "helpCH.pdf"
// beside the program) one page at a time, rendered with MuPDF. The help page
// hosts it in a flickable: it writes the flickable's vertical position to
// yChanged, where scrolling past a page's bottom or top turns the page, and
// calls moveEnd when the movement ends, which settles the turn and remembers
// the page under "PDF/CurrentPage" of "/opt/korvanta/config.ini".
// Registered by main as "PDFItem" 1.0 in the module "PDFItem".
class PDFItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(int yChanged READ getYChanged WRITE setYChanged NOTIFY sigYChanged)
    Q_PROPERTY(int isCH READ getIsCH WRITE setIsCH NOTIFY sigIsCH)
    Q_PROPERTY(int currentPage READ getCurrentPage NOTIFY sigCurrentPageChanged)
    Q_PROPERTY(int pageCount READ getPageCount NOTIFY sigPageCountChanged)
public:
    explicit PDFItem(QQuickItem *parent = nullptr);
    ~PDFItem() override;

    int getYChanged() const { return yPosition; }
    void setYChanged(int y);
    int getIsCH() const { return isCH; }
    void setIsCH(int value);
    int getCurrentPage() const { return currentPage; }
    int getPageCount() const { return pageCount; }

    Q_INVOKABLE void moveEnd();

    void paint(QPainter *painter) override;

signals:
    void sigMoveEnd();
    void sigYChanged();
    void sigCurrentPageChanged();
    void sigPageCountChanged();
    void sigIsCH();

private:
    void initPDF();
    void closePDF();
    void setPage(int page);
    void setCount(int count);

    QSettings *settings = nullptr;
    fz_context *context = nullptr;
    fz_document *document = nullptr;
    int pageCount = 0;
    // The property "yChanged"; the field has another name because QQuickItem
    // already has a member of that name (the y property's change signal).
    int yPosition = 0;
    int currentPage = 0;
    int savedPage = 0;
    int pageHeight = 0;
    int pageWidth = 0;
    const double zoom = 1.5;
    // -1 is neither language, so the help page's first assignment (0 or 1)
    // opens the manual.
    int isCH = -1;
};
