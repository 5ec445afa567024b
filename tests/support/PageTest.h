#pragma once

#include "PageRig.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QQuickItem;

// The base of an interface test of one screen area in the real root window:
// it holds the page rig with its fixture, controls and page, fails a case
// that left a warning of the area behind, and lets the window go after the
// last case. A test that needs more after each case or at the end defines
// its own cleanup() or cleanupTestCase() and calls these.
class PageTest : public QObject
{
    Q_OBJECT

protected:
    // Makes the rig for the pages of `area` (its QML folder); the test then
    // prepares the fixture's root in mHub before startRig().
    void makeRig(const QString &area);
    // Builds the hub, the controls and the root window; false when the
    // window did not load.
    bool startRig();
    // The page at `url` made over the whole window; it replaces the one
    // opened before.
    QQuickItem *open(const QString &url);
    // Touches the keys of the root window's keyboard, by the texts they show.
    bool type(const QStringList &keys);
    // Touches a text field and types `value` on the root window's keyboard
    // in place of what it held; its Enter closes the keyboard.
    bool enter(QQuickItem *field, const QString &value);
    // Whether `text` shows in the page while the program's Chinese
    // translation is in use; the page goes back to English after.
    bool showsInChinese(const QString &text);
    // Fails the case when the area printed a warning since the last check.
    void checkWarnings();
    // Whether the root window's notice ("levels moved") is up.
    bool noticeShown();
    // A notice still up is touched away, as a person does before going on
    // (the touch that ends it reaches nothing else); true when none is up.
    bool endNotice();

    std::unique_ptr<PageRig> mRig;
    HubFixture *mHub = nullptr;
    RootControls *mControls = nullptr;
    QQuickItem *mPage = nullptr;

protected slots:
    void cleanupTestCase();
    void cleanup();
};
