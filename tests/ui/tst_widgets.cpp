// Qt Quick tests of the shared widgets and the keyboard, run inside the real
// root window; the tests are the qml/tst_*.qml files.
#include "control/SaveControl.h"
#include "control/ScreenControl.h"
#include "view/DialogSupport.h"

#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        // Links and registers the interface font the root window loads.
        interfaceFontFamily();
        // The window keeps the Connections syntax of the board's Qt 5.12,
        // which this Qt calls deprecated on every load.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The two controls the root window binds to.
        engine->rootContext()->setContextProperty(QStringLiteral("ScreenControl"), &mScreen);
        engine->rootContext()->setContextProperty(QStringLiteral("SaveControl"), &mSave);
    }

private:
    ScreenControl mScreen;
    SaveControl mSave;
};

QUICK_TEST_MAIN_WITH_SETUP(ui_widgets, Setup)
#include "tst_widgets.moc"
