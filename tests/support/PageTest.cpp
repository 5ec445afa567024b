/*
 * Drives the pages of one screen area by touch, finding items by the text they show or by name,
 * and waits on window state instead of fixed delays. makeRig() has to come first, then startRig(),
 * which sets the mControls that typing, translation and notices rely on. The rig owns the hub,
 * controls and page; the pointers kept here only borrow them.
 */
#include "PageTest.h"

#include "QuickTouch.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTranslator>

void PageTest::makeRig(const QString &area)
{
    mRig.reset(new PageRig(area));
    mHub = &mRig->hub();
}

bool PageTest::startRig()
{
    if (!mRig->start())
        return false;
    mControls = &mRig->controls();
    return true;
}

QQuickItem *PageTest::open(const QString &url)
{
    mPage = mRig->open(url);
    return mPage;
}

bool PageTest::type(const QStringList &keys)
{
    QQuickItem *keyboard = nullptr;
    // The class name is matched by its prefix because QML appends a generated suffix to the names
    // of its types.
    for (QObject *object : mControls->root->findChildren<QObject *>()) {
        if (QByteArray(object->metaObject()->className()).startsWith("Mykeyboard"))
            keyboard = object->property("contentItem").value<QQuickItem *>();
    }
    for (const QString &key : keys) {
        QQuickItem *label = findItemWithText(keyboard, key);
        // The text belongs to a label inside the key, so the touch goes to the label's parent.
        if (!label || !touch(mControls->root, label->parentItem()))
            return false;
    }
    return true;
}

bool PageTest::enter(QQuickItem *field, const QString &value)
{
    QQuickWindow *window = mControls->root;
    if (!touch(window, field)
        || !QTest::qWaitFor([window] { return window->property("showkeyboard").toBool(); }, 30000))
        return false;
    // A value of "1.5" becomes the keys Clear, 1, ., 5, Enter.
    QStringList keys { QStringLiteral("Clear") };
    for (const QChar c : value)
        keys << QString(c);
    keys << QStringLiteral("Enter");
    return type(keys)
        && QTest::qWaitFor([window] { return !window->property("showkeyboard").toBool(); }, 30000);
}

bool PageTest::showsInChinese(const QString &text)
{
    QTranslator zh;
    if (!zh.load(QStringLiteral(":/translate/korvanta_zh.qm")))
        return false;
    QCoreApplication::installTranslator(&zh);
    mControls->engine.retranslate();
    // Looked up before the translator is removed, as the second retranslate() turns the texts
    // back.
    const bool shown = findItemWithText(mPage, text) != nullptr;
    QCoreApplication::removeTranslator(&zh);
    mControls->engine.retranslate();
    return shown;
}

bool PageTest::noticeShown()
{
    const QQuickItem *notice = findItem(mControls->root->contentItem(), QStringLiteral("notice"));
    return notice && notice->isVisible();
}

bool PageTest::endNotice()
{
    if (!noticeShown())
        return true;
    return touch(mControls->root, findItem(mControls->root->contentItem(), QStringLiteral("notice")))
        && QTest::qWaitFor([this] { return !noticeShown(); }, 30000);
}

void PageTest::checkWarnings()
{
    const QStringList warnings = mRig->takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void PageTest::cleanupTestCase()
{
    // These point into what the rig owns, so they are cleared before it is destroyed.
    mPage = nullptr;
    mControls = nullptr;
    mHub = nullptr;
    mRig.reset();
}

void PageTest::cleanup()
{
    // Qt Test runs this after each test function; taking the warnings empties the list, so the
    // next case starts with none.
    checkWarnings();
}
