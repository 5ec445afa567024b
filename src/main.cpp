/*
 * Hands the arguments and main QML address to startKorvanta.
 */
#include "Startup.h"

int main(int argc, char *argv[])
{
    return startKorvanta(argc, argv, QUrl(QStringLiteral("qrc:/ui/main.qml")));
}
