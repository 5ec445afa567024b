// Uploads and downloads chosen in the file manager and carried out by the
// real FTP client against a real FTP server on loopback: a folder tree goes
// up and comes back down into another disk byte for byte.
#include "FileTestKit.h"
#include "FtpServer.h"
#include "model/FileFtpModel.h"
#include "view/ViewPrompts.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace filetest;

class TestFileOpsFtp : public QObject
{
    Q_OBJECT

    FileRig mRig;

private slots:
    void initTestCase()
    {
        // The models' prompts and busy windows show as the interface shows them.
        Prompts::install(ViewPrompts::instance());
        QVERIFY(mRig.start());
    }

    void treeUpAndDown()
    {
        QVERIFY(mRig.block("sda1"));
        QVERIFY(mRig.block("mmcblk1p1"));
        FileModel model;
        model.init();
        const QString usb = mRig.root("/ftp/USB1");
        const QString sd = mRig.root("/ftp/SD");
        QByteArray big(3 << 20, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 31 + i / 997);
        QVERIFY(makeTree(usb, { "tree/", "tree/README=readme", QString::fromUtf8("tree/数据.csv=1,2"),
                                  "tree/sub/", "tree/sub/empty/", "tree/sub/run1.csv=a,b" }));
        QVERIFY(writeBytes(usb + "/tree/sub/big.bin", big));

        QTemporaryDir serverDir;
        QVERIFY(serverDir.isValid());
        FtpServer server(serverDir.path());
        QVERIFY(server.start());
        FileFtpModel ftp;
        ftp.setCommandTimeout(5000);
        ftp.setPort(server.port());
        // As the file manager control wires them.
        connect(&model, &FileModel::sigFtpPath, &ftp, &FileFtpModel::onCdDir);
        connect(&model, &FileModel::sigFtpPut, &ftp, &FileFtpModel::onPut);
        connect(&model, &FileModel::sigFtpGet, &ftp, &FileFtpModel::onGet);
        connect(&ftp, &FileFtpModel::sigUpdateFtpState, &model, &FileModel::onFtpData);
        connect(&ftp, &FileFtpModel::sigCdError, &model, &FileModel::onCdError);
        connect(&ftp, &FileFtpModel::sigDownLoadFinish, &model, &FileModel::onDownLoadFinish);
        ftp.connectToFtp("127.0.0.1", server.user(), server.password(), true, 5);
        QCOMPARE(model.diskNameList(), (QStringList { "SD", "USB1", "FTP" }));

        // Up: chosen on the USB disk, confirmed at the server's root.
        model.setCurrentDiskName("USB1");
        model.onPutBtn("tree", "Folder");
        model.setCurrentDiskName("FTP");
        model.onEnter();
        QCOMPARE(tree(serverDir.path()), tree(usb));
        QVERIFY(tableRows().contains("tree||Folder"));

        // Down: chosen on the server, confirmed on the SD card.
        model.onGetBtn("tree", "Folder");
        model.setCurrentDiskName("SD");
        model.onEnter();
        QCOMPARE(tree(sd), tree(usb));
        QCOMPARE(readBytes(sd + "/tree/sub/big.bin"), big);
        // The downloaded folder is listed.
        QVERIFY(tableRows().contains("tree||Folder"));

        // A single file without a type, down into a folder.
        model.setCurrentDiskName("FTP");
        model.onDoubleClick("tree", "Folder");
        model.onGetBtn("README", "");
        model.setCurrentDiskName("SD");
        model.onDoubleClick("tree", "Folder");
        model.onDoubleClick("sub", "Folder");
        model.onEnter();
        QCOMPARE(readBytes(sd + "/tree/sub/README"), QByteArray("readme"));

        ftp.disConnectToFtp(false);
        PromptWin::instance()->hide();
        QVERIFY(!MessageWin::getInstance()->isVisible());
    }
};

QTEST_MAIN(TestFileOpsFtp)
#include "tst_fileops_ftp.moc"
