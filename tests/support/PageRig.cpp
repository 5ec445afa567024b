#include "PageRig.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

PageRig::PageRig(const QString &area)
    : mWarnings(new WarningRecorder(area))
{
    // The window keeps the Connections syntax of the board's Qt 5.12, which
    // this Qt calls deprecated on every load.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    mHub.reset(new HubFixture);
}

PageRig::~PageRig()
{
    // Views create their rows in the background, between frames; the window
    // goes only when they are done.
    if (mControls) {
        if (QQmlIncubationController *incubation = mControls->engine.incubationController())
            (void)QTest::qWaitFor(
                [incubation] { return incubation->incubatingObjectCount() == 0; }, 30000);
    }
    delete mPage;
    mPage = nullptr;
    mControls.reset();
    mHub.reset();
    mWarnings.reset();
}

bool PageRig::start()
{
    if (!mHub->hub())
        return false;
    mControls.reset(new RootControls);
    return mControls->root != nullptr;
}

bool PageRig::show()
{
    mControls->screen.setRootVisible(true);
    return QTest::qWaitForWindowExposed(mControls->root);
}

QQuickItem *PageRig::open(const QString &url)
{
    delete mPage;
    mPage = nullptr;
    QQuickWindow *root = mControls->root;
    QQmlComponent component(&mControls->engine, QUrl(url));
    QObject *made = component.create(qmlContext(root));
    if (!made) {
        qWarning() << component.errorString();
        return nullptr;
    }
    mPage = qobject_cast<QQuickItem *>(made);
    if (!mPage) {
        delete made;
        return nullptr;
    }
    mPage->setParentItem(root->contentItem());
    mPage->setSize(QSizeF(root->width(), root->height()));
    return mPage;
}

QStringList PageRig::takeWarnings()
{
    return mWarnings->take();
}
