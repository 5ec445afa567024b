// A settings document from the PC or the server platform, applied to the
// real controls with a card unit and the pulse and wave-math units live. The
// first byte chooses the link (bit 0: PC or server); the rest is the text,
// taken as UTF-8. Every text ends in exactly one end of its apply.
#include "FuzzQuiet.h"

#include "HubFixture.h"
#include "RootControls.h"
#include "rpc/CommPort.h"
#include "rpc/DataUnpack.h"
#include "rpc/KespPort.h"
#include "rpc/KespUnpack.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class Rig
{
public:
    Rig()
    {
        mHub.hub();
        controls = std::make_unique<RootControls>();
        if (!controls->root)
            abort();
        controls->initArgs();
        controls->handToCodecs();
        controls->channel.mChannelModel.onUnitConnChange(1, 0, true);
    }

    void run(bool server, const QString &text)
    {
        SettingsApply *applier = server ? static_cast<SettingsApply *>(KespPort::getInstance()->getUnpack())
                                        : CommPort::getIntance()->getUnpack();
        int ends = 0;
        QEventLoop loop;
        const QMetaObject::Connection c = QObject::connect(applier, &SettingsApply::sigArgsSetEnd,
            &loop, [&] {
                ++ends;
                loop.quit();
            });
        applier->unpackData(text);
        loop.exec();
        QCoreApplication::processEvents();
        QObject::disconnect(c);
        if (ends != 1)
            abort();
    }

    std::unique_ptr<RootControls> controls;

private:
    HubFixture mHub;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    // The root window's controls style leaves a theme that Qt's clean-up at
    // exit cannot destroy once the style's plugin has gone: the application
    // and the rig stay for the whole run and are never destroyed.
    static QApplication *app = [] {
        static int argc = 1;
        static char *argv[] = { const_cast<char *>("fuzz_settingsdocs"), nullptr };
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            qputenv("TMPDIR", "/dev/shm");
        return new QApplication(argc, argv);
    }();
    static Rig *rig = new Rig;
    (void)app;
    if (size < 1)
        return 0;
    rig->run(data[0] & 1,
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(size - 1)));
    return 0;
}
