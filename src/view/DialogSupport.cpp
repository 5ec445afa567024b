#include "DialogSupport.h"

#include <QDialog>
#include <QFontDatabase>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextFrameFormat>

namespace {
void setTopMargin(QTextEdit *edit, qreal margin)
{
    QTextFrame *root = edit->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setTopMargin(margin);
    root->setFrameFormat(format);
}
} // namespace

QString registerFontFamily(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return QString();
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QString dressMessageWindow(QDialog *dialog, const QString &title, QWidget *frame, QTextEdit *edit)
{
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    dialog->setStyleSheet(QStringLiteral("background-color: #127eb0"));
    dialog->setWindowModality(Qt::ApplicationModal);
    frame->setStyleSheet(QStringLiteral("QFrame#frame{border-image: url(:/pic/prompt.png);}"));

    const QString family = interfaceFontFamily();
    if (!family.isEmpty()) {
        QFont font = edit->font();
        font.setFamily(family);
        edit->setFont(font);
    }
    return family;
}

QString interfaceFontFamily()
{
    // The font is a resource of its own (16 MB) that is linked only into the
    // programs that reach this function; referencing its initialiser here is
    // what pulls it in.
    static const QString family = [] {
        Q_INIT_RESOURCE(korvanta_font);
        return registerFontFamily(QStringLiteral(":/ui/NotoSansCJKsc-Medium.otf"));
    }();
    return family;
}

void showCentred(QTextEdit *edit, const QString &text)
{
    edit->setPlainText(text);
    QTextCursor cursor(edit->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(block);

    // The geometry, not the viewport: a window that was never shown has not
    // laid out its viewport yet.
    setTopMargin(edit, 0);
    QTextDocument *doc = edit->document();
    doc->setTextWidth(edit->contentsRect().width());
    const qreal free = edit->contentsRect().height() - doc->size().height();
    setTopMargin(edit, qMax<qreal>(0, free / 2));
}

void clearCentring(QTextEdit *edit)
{
    setTopMargin(edit, 0);
}
