/*
 * Exercises PDFItem end to end on small manuals written into a TestRoot directory. The usual path
 * is to put helpEN.pdf or helpCH.pdf in place, perhaps seed config.ini, open the manual with
 * setIsCH, ask for a turn with setYChanged and settle it with moveEnd. Results are read back
 * through the getters, signal spies, the PDF/CurrentPage key and pixels of the painted page. The
 * files have to exist before setIsCH, because that call opens the manual and picks the starting
 * page.
 */
#include "view/PDFItem.h"

#include "HelpManual.h"
#include "TestRoot.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

const QString kConfig = QStringLiteral("/opt/korvanta/config.ini");

// A manual of `pageCount` pages of 400 × 300 points.
void makePdf(const QString &file, int pageCount, int language)
{
    writeManual(file, QVector<QSize>(pageCount, QSize(400, 300)), language);
}

// A width or height of 0 takes the item's own size, raised to at least 1 because QPainter cannot
// paint on an empty QImage. The black fill makes whatever the item leaves unpainted recognisable,
// which the size and missing-file tests rely on.
QImage render(PDFItem &item, int width = 0, int height = 0)
{
    QImage image(width ? width : qMax(1, int(item.width())),
        height ? height : qMax(1, int(item.height())), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

// Allows a difference of up to 3 in each 8-bit channel, so small rounding in rendering does not
// fail a colour check.
bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) <= 3 && qAbs(qGreen(pixel) - colour.green()) <= 3
        && qAbs(qBlue(pixel) - colour.blue()) <= 3;
}

// Returns an invalid QVariant when the key is absent, which lets a caller tell "nothing stored"
// from a stored page 0.
QVariant storedPage(const TestRoot &root)
{
    QSettings ini(root.path(kConfig), QSettings::IniFormat);
    return ini.value(QStringLiteral("PDF/CurrentPage"));
}

// A PDF whose only page draws from a content stream of garbage.
QByteArray pageWithBrokenContent()
{
    // The damage is confined to the drawing operators: two stray bytes, a font that no resource
    // defines, and "re" with three operands instead of four.
    const QByteArray stream = "q 1 0 0 rg 0 0 m \xff\xfe BT /Nope 12 Tf (x) Tj ET 7 7 7 re f Q";
    QByteArray pdf = "%PDF-1.4\n";
    QVector<int> offsets;
    // Notes the offset before appending, so it points at the object's header, and takes the new
    // count as the object number. The first object gets number 1 at offset 9, right after the
    // "%PDF-1.4\n" line. The calls below must therefore stay in the order that the "2 0 R", "3 0
    // R" and "4 0 R" references expect.
    auto object = [&](const QByteArray &body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R >>");
    // The length is computed from the stream, so the object's framing stays correct however the
    // garbage is edited.
    object("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream
        + "\nendstream");
    const int xref = pdf.size();
    // Five entries: the free entry 0 and the four objects above. Another object means raising this
    // count and /Size too.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    // An entry is exactly 20 bytes, so the offset is padded to ten digits and a space precedes the
    // newline; offset 9 becomes "0000000009 00000 n ".
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n";
    return pdf;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and fetches the columns by name and type.
class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    // The manual opens at the page last read; a remembered page that is not
    // a page of this manual shows the nearest one.
    void opensAtStoredPage_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("expected");
        // Pages count from 0, so a five-page manual accepts 0 to 4: a stored 9 comes down to 4,
        // while -3 and text that is no number give 0.
        QTest::newRow("no config.ini") << QByteArray() << 0;
        QTest::newRow("no key") << QByteArray("[Update]\nfile=a.bin\n") << 0;
        QTest::newRow("page 2") << QByteArray("[PDF]\nCurrentPage=2\n") << 2;
        QTest::newRow("last page") << QByteArray("[PDF]\nCurrentPage=4\n") << 4;
        QTest::newRow("beyond the end") << QByteArray("[PDF]\nCurrentPage=9\n") << 4;
        QTest::newRow("negative") << QByteArray("[PDF]\nCurrentPage=-3\n") << 0;
        QTest::newRow("not a number") << QByteArray("[PDF]\nCurrentPage=abc\n") << 0;
    }
    void opensAtStoredPage()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, expected);
        TestRoot root;
        makePdf(root.appDir() + "/helpEN.pdf", 5, 0);
        // An empty row value stands for a missing config.ini, not for an empty one.
        if (!ini.isEmpty())
            QVERIFY(root.writeFile(kConfig, ini));

        PDFItem item;
        // The spy is attached before the first setIsCH, which has to notify even for 0: a new item
        // does not count as already being in that language.
        QSignalSpy languages(&item, &PDFItem::sigIsCH);
        item.setIsCH(0);
        QCOMPARE(languages.count(), 1);
        QCOMPARE(item.getPageCount(), 5);
        QCOMPARE(item.getCurrentPage(), expected);
        // Sized for the first page at 1.5 times its size in points.
        QCOMPARE(QSizeF(item.width(), item.height()), QSizeF(600, 450));
        // One point near the top-left corner and one near the bottom-right of the 600 × 450 item
        // show that the page fills it.
        const QImage page = render(item);
        QVERIFY(near(page.pixel(10, 10), manualPageColour(0, expected)));
        QVERIFY(near(page.pixel(595, 445), manualPageColour(0, expected)));
    }

    // Scrolling past a page's edge turns one page; moveEnd settles the turn
    // and stores it.
    void pageTurning_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("expected");
        // Columns are starting page, scroll position and resulting page. Positions from -100 to
        // 596 keep the page, and the rows sit on both sides of each limit. The last two rows go
        // far past an edge where a three-page manual has no further page.
        QTest::newRow("596 keeps") << 1 << 596 << 1;
        QTest::newRow("597 turns on") << 1 << 597 << 2;
        QTest::newRow("-100 keeps") << 1 << -100 << 1;
        QTest::newRow("-101 turns back") << 1 << -101 << 0;
        QTest::newRow("last page keeps") << 2 << 5000 << 2;
        QTest::newRow("first page keeps") << 0 << -5000 << 0;
    }
    void pageTurning()
    {
        QFETCH(int, start);
        QFETCH(int, y);
        QFETCH(int, expected);
        TestRoot root;
        makePdf(root.appDir() + "/helpEN.pdf", 3, 0);
        QVERIFY(root.writeFile(kConfig,
            "[PDF]\nCurrentPage=" + QByteArray::number(start) + "\n[Update]\nfile=a.bin\n"));

        PDFItem item;
        item.setIsCH(0);
        QCOMPARE(item.getCurrentPage(), start);
        // Attached after opening, so only the signals of the move itself are counted.
        QSignalSpy moved(&item, &PDFItem::sigYChanged);
        QSignalSpy ended(&item, &PDFItem::sigMoveEnd);
        item.setYChanged(y);
        QCOMPARE(item.getYChanged(), y);
        QCOMPARE(moved.count(), 1);
        // The page already changes in setYChanged; moveEnd only settles the turn and stores it.
        QCOMPARE(item.getCurrentPage(), expected);

        item.moveEnd();
        // sigMoveEnd reports a settled turn, so a move that kept the page must not emit it.
        QCOMPARE(ended.count(), expected == start ? 0 : 1);
        QCOMPARE(storedPage(root).toInt(), expected);
        QVERIFY(near(render(item).pixel(10, 10), manualPageColour(0, expected)));
        // The firmware upgrade's group in the same file survives.
        QSettings ini(root.path(kConfig), QSettings::IniFormat);
        QCOMPARE(ini.value("Update/file").toString(), QStringLiteral("a.bin"));
    }

    // One turn per settled position; the same position twice notifies once;
    // the settled page is what the next start opens.
    void turnsSettleAndPersist()
    {
        TestRoot root;
        makePdf(root.appDir() + "/helpEN.pdf", 5, 0);
        {
            // The block destroys the first item before the second one is created, as a restart of
            // the program would.
            PDFItem item;
            QSignalSpy moved(&item, &PDFItem::sigYChanged);
            // Attached before opening, so the count of 1 below also shows that opening at page 0
            // reports no page change.
            QSignalSpy pages(&item, &PDFItem::sigCurrentPageChanged);
            item.setIsCH(0);
            QCOMPARE(item.getCurrentPage(), 0);

            // 700 turns from page 0 to 1. 900 is a new position and notifies, but the turn is
            // still unsettled, so the page stays; the repeated 900 does not even notify. That
            // makes two moves and one page change.
            item.setYChanged(700);
            item.setYChanged(900);
            item.setYChanged(900);
            QCOMPARE(moved.count(), 2);
            QCOMPARE(item.getCurrentPage(), 1);
            QCOMPARE(pages.count(), 1);
            // Not settled yet: nothing stored.
            QVERIFY(!storedPage(root).isValid());

            item.moveEnd();
            // A second moveEnd with no turn in between leaves the stored page alone.
            item.moveEnd();
            QCOMPARE(storedPage(root).toInt(), 1);
            item.setYChanged(800);
            QCOMPARE(item.getCurrentPage(), 2);
            item.moveEnd();
            item.setYChanged(-300);
            QCOMPARE(item.getCurrentPage(), 1);
            // Without a moveEnd after the turn back, this position past the lower edge turns
            // nothing.
            item.setYChanged(800);
            QCOMPARE(item.getCurrentPage(), 1);
            item.moveEnd();
            // 801 rather than 800, because the item already holds 800 and a repeated position is
            // not a new move.
            item.setYChanged(801);
            QCOMPARE(item.getCurrentPage(), 2);
            item.moveEnd();
        }
        QCOMPARE(storedPage(root).toInt(), 2);
        PDFItem again;
        again.setIsCH(0);
        QCOMPARE(again.getCurrentPage(), 2);
    }

    // A page of another size than the first is drawn at its own size from
    // the top-left corner of the item sized for the first page.
    void otherPageSize()
    {
        TestRoot root;
        // The second page is 200 × 100 points, so it covers 300 × 150 pixels at 1.5 times. The
        // points at (295, 145) and, just outside, (305, 10) and (10, 155) check that area; the
        // outer two keep the black of render().
        writeManual(root.appDir() + "/helpEN.pdf", { QSize(400, 300), QSize(200, 100) }, 0);
        PDFItem item;
        item.setIsCH(0);
        QCOMPARE(QSizeF(item.width(), item.height()), QSizeF(600, 450));
        item.setYChanged(700);
        item.moveEnd();
        QCOMPARE(item.getCurrentPage(), 1);
        const QImage page = render(item);
        QVERIFY(near(page.pixel(10, 10), manualPageColour(0, 1)));
        QVERIFY(near(page.pixel(295, 145), manualPageColour(0, 1)));
        QCOMPARE(page.pixel(305, 10), qRgb(0, 0, 0));
        QCOMPARE(page.pixel(10, 155), qRgb(0, 0, 0));
    }

    // A language change opens the other manual at the remembered page; the
    // same language again does not reopen.
    void languageSwitch()
    {
        TestRoot root;
        makePdf(root.appDir() + "/helpEN.pdf", 5, 0);
        makePdf(root.appDir() + "/helpCH.pdf", 3, 1);
        QVERIFY(root.writeFile(kConfig, "[PDF]\nCurrentPage=1\n"));

        PDFItem item;
        QSignalSpy languages(&item, &PDFItem::sigIsCH);
        item.setIsCH(1);
        QCOMPARE(item.getPageCount(), 3);
        QCOMPARE(item.getCurrentPage(), 1);
        QVERIFY(near(render(item).pixel(10, 10), manualPageColour(1, 1)));

        // Settle page 4 of the English manual, then switch: the Chinese one
        // has three pages and shows its last.
        item.setIsCH(0);
        // Three settled turns lead from page 1 to 4. The 0 in between lies inside the range that
        // keeps the page and makes the next 700 a new position.
        item.setYChanged(700);
        item.moveEnd();
        item.setYChanged(0);
        item.setYChanged(700);
        item.moveEnd();
        item.setYChanged(0);
        item.setYChanged(700);
        item.moveEnd();
        QCOMPARE(item.getCurrentPage(), 4);
        item.setIsCH(1);
        QCOMPARE(item.getPageCount(), 3);
        QCOMPARE(item.getCurrentPage(), 2);
        QVERIFY(near(render(item).pixel(10, 10), manualPageColour(1, 2)));
        // Three changes so far: to 1, to 0 and back to 1.
        QCOMPARE(languages.count(), 3);

        // Any non-zero value is Chinese, but only a change reopens.
        QFile::remove(root.appDir() + "/helpCH.pdf");
        // Replacing the three-page file with one of seven pages makes a reopen visible in the page
        // count.
        makePdf(root.appDir() + "/helpCH.pdf", 7, 1);
        item.setIsCH(1);
        QCOMPARE(item.getPageCount(), 3);
        QCOMPARE(languages.count(), 3);
        item.setIsCH(2);
        QCOMPARE(item.getPageCount(), 7);
        // The remembered page is still 4: showing page 2 as the nearest one in the shorter manual
        // did not overwrite it.
        QCOMPARE(item.getCurrentPage(), 4);
        QCOMPARE(languages.count(), 4);

        // Back to English: the remembered page again.
        item.setIsCH(0);
        QCOMPARE(item.getPageCount(), 5);
        QCOMPARE(item.getCurrentPage(), 4);
    }

    // A missing or unreadable manual shows nothing, turns nothing, stores
    // nothing and crashes nothing.
    void missingOrCorrupt_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Separates a missing file from an empty one, since both rows carry empty content.
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("header only") << QByteArray("%PDF-1.7\n") << true;
        QTest::newRow("not a PDF") << QByteArray(4096, '\x9c') << true;
        QTest::newRow("no pages") << QByteArray(
            "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
            "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
            "trailer<</Root 1 0 R>>\n%%EOF\n")
                                  << true;
        // The page tree node lists itself as its only child, so following the children blindly
        // would never end.
        QTest::newRow("page cycle")
            << QByteArray("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                          "2 0 obj<</Type/Pages/Kids[2 0 R]/Count 1>>endobj\n"
                          "trailer<</Root 1 0 R>>\n%%EOF\n")
            << true;
    }
    void missingOrCorrupt()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        TestRoot root;
        if (present) {
            // The file object goes out of scope with this block, which flushes and closes it
            // before the item opens the manual.
            QFile file(root.appDir() + "/helpEN.pdf");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        PDFItem item;
        item.setIsCH(0);
        QCOMPARE(item.getPageCount(), 0);
        // A fixed size keeps the check independent of what size the item has without a page.
        const QImage page = render(item, 64, 64);
        QCOMPARE(page.pixel(10, 10), qRgb(0, 0, 0));
        item.setYChanged(700);
        QCOMPARE(item.getCurrentPage(), 0);
        item.moveEnd();
        // This test writes no config.ini itself, so finding one would mean that moveEnd had stored
        // a page.
        QVERIFY(!QFile::exists(root.path(kConfig)));
    }

    // Damaged files that MuPDF may still open or repair: whatever it makes
    // of them, opening, turning and painting stay safe.
    void damaged_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The directory disappears when this function returns; the rows keep copies of the bytes,
        // not paths.
        QTemporaryDir dir;
        const QString good = dir.path() + "/good.pdf";
        makePdf(good, 3, 0);
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QTest::newRow("cut in half") << pdf.left(pdf.size() / 2);
        QTest::newRow("cut before the trailer") << pdf.left(pdf.lastIndexOf("xref"));
        QByteArray scrambled = pdf;
        // Changes every 97th byte but leaves the first 200, header included, as they were. XOR
        // with a non-zero value always alters the byte.
        for (int i = 200; i < scrambled.size(); i += 97)
            scrambled[i] = char(scrambled.at(i) ^ 0x5a);
        QTest::newRow("scrambled") << scrambled;
        QTest::newRow("broken page content") << pageWithBrokenContent();
    }
    void damaged()
    {
        QFETCH(QByteArray, content);
        TestRoot root;
        // Asks for the second page, so opening also has to cope with a remembered page that the
        // damaged file may no longer have.
        QVERIFY(root.writeFile(kConfig, "[PDF]\nCurrentPage=1\n"));
        QFile file(root.appDir() + "/helpEN.pdf");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        PDFItem item;
        item.setIsCH(0);
        QVERIFY(item.getPageCount() >= 0);
        // Past the lower edge, back to neutral, past it again, then past the upper edge, painting
        // before each move. How many pages survive is left open, so only the bounds are checked;
        // qMax lets page 0 pass when there are none.
        for (int y : { 700, 0, 700, -300 }) {
            render(item, 64, 64);
            item.setYChanged(y);
            item.moveEnd();
            QVERIFY(item.getCurrentPage() >= 0);
            QVERIFY(item.getCurrentPage() < qMax(1, item.getPageCount()));
        }
        render(item, 64, 64);
    }

    // The help page drives the item from QML: its language, the scroll
    // position bound to "yChanged", moveEnd and the sigMoveEnd handler.
    void fromQml()
    {
        TestRoot root;
        makePdf(root.appDir() + "/helpCH.pdf", 4, 1);
        // Has to come before the component is loaded, or its import of PDFItem cannot be resolved.
        qmlRegisterType<PDFItem>("PDFItem", 1, 0, "PDFItem");
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // currentPage counts from 0, hence the + 1, which is added as a number before the text is
        // joined on. The binding on yChanged turns a change of pos into a call of the item's
        // setter, and settle() shows that moveEnd can be called from QML.
        component.setData("import QtQuick 2.12\n"
                          "import PDFItem 1.0\n"
                          "PDFItem {\n"
                          "    property int pos: 0\n"
                          "    property int settled: 0\n"
                          "    property string pages: currentPage + 1 + \" / \" + pageCount\n"
                          "    isCH: 1\n"
                          "    yChanged: pos\n"
                          "    onSigMoveEnd: settled++\n"
                          "    function settle() { moveEnd() }\n"
                          "}\n",
            QUrl());
        // The caller owns the created object. Being declared after the engine, it is destroyed
        // before it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("pages").toString(), QStringLiteral("1 / 4"));

        // 650 is past the limit of 596, so the binding alone turns the page. The "pages" text
        // checked further down follows only if the item announces its page change to QML.
        object->setProperty("pos", 650);
        QCOMPARE(QQmlProperty::read(object.get(), "yChanged").toInt(), 650);
        QCOMPARE(object->property("currentPage").toInt(), 1);
        QMetaObject::invokeMethod(object.get(), "settle");
        QCOMPARE(object->property("settled").toInt(), 1);
        QCOMPARE(object->property("pages").toString(), QStringLiteral("2 / 4"));
        QCOMPARE(storedPage(root).toInt(), 1);
    }

    // The manuals the build makes open, have pages and show text.
    void builtManuals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("isCH");
        QTest::newRow("English") << "helpEN.pdf" << 0;
        QTest::newRow("Chinese") << "helpCH.pdf" << 1;
    }
    void builtManuals()
    {
        QFETCH(QString, name);
        QFETCH(int, isCH);
        TestRoot root;
        // KORVANTA_BUILD_DIR is a string literal set at compile time; the copy, and so the test,
        // fails if the manuals have not been built there.
        QVERIFY(
            QFile::copy(QStringLiteral(KORVANTA_BUILD_DIR "/") + name, root.appDir() + "/" + name));
        PDFItem item;
        item.setIsCH(isCH);
        QVERIFY(item.getPageCount() >= 2);
        // A4 portrait at 1.5 times.
        QCOMPARE(int(item.width()), int(595 * 1.5));
        QCOMPARE(int(item.height()), int(842 * 1.5));
        for (int page = 0; page < item.getPageCount(); ++page) {
            if (page > 0) {
                // Alternates between two positions past the lower edge, so each step is a new
                // position and turns exactly one page.
                item.setYChanged(item.getYChanged() == 700 ? 701 : 700);
                item.moveEnd();
            }
            QCOMPARE(item.getCurrentPage(), page);
            const QImage image = render(item);
            int ink = 0;
            // Samples every third pixel both ways to save time: an 892 × 1263 image still gives
            // 298 × 421 samples.
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    if (qGray(image.pixel(x, y)) < 128)
                        ++ink;
            QVERIFY2(ink > 200, qPrintable(QStringLiteral("page %1 shows no text").arg(page)));
        }
    }
};

// Supplies main() with the application object the item needs. The moc file is included below it
// because a Q_OBJECT class is declared in this source file rather than in a header.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
