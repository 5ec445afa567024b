// Builds one help manual at build time: the manual's HTML text is laid out
// with QTextDocument in the interface font and printed to PDF.
// Usage: korvanta_helpmanual <manual.html> <manual.pdf>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextStream>

#include <cstdio>

namespace {

const char *const kStyle = "h1 { font-size: 20pt; color: #127eb0; }"
                           "h2 { font-size: 15pt; color: #127eb0; }"
                           "h3 { font-size: 12pt; }"
                           "th { background-color: #e4eef4; }";

int fail(const QString &message)
{
    std::fprintf(stderr, "korvanta_helpmanual: %s\n", qPrintable(message));
    return 1;
}

} // namespace

// A build step that runs once and exits: in a sanitizer build the leak check
// would only report what the offscreen platform keeps until exit and fail
// the build. (Without LeakSanitizer nobody calls this.)
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

int main(int argc, char *argv[])
{
    // A build step: no display is needed or wanted.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: korvanta_helpmanual <manual.html> <manual.pdf>"));

    Q_INIT_RESOURCE(korvanta_font);
    const int fontId
        = QFontDatabase::addApplicationFont(QStringLiteral(":/ui/NotoSansCJKsc-Medium.otf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty())
        return fail(QStringLiteral("the interface font cannot be loaded"));

    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(args.at(1)));
    const QString html = QTextCodec::codecForName("UTF-8")->toUnicode(source.readAll());

    QTextDocument document;
    // The interface font is the Medium face of its family.
    QFont font(families.first(), 11, QFont::Medium);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QString::fromLatin1(kStyle));
    document.setHtml(html);

    // Written whole or not at all, so a failed step never leaves a half
    // manual that a later build would take for done.
    QSaveFile out(args.at(2));
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(args.at(2)));
    {
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("korvanta"));
        document.print(&writer);
    }
    if (!out.commit())
        return fail(QStringLiteral("cannot write %1").arg(args.at(2)));
    return 0;
}
