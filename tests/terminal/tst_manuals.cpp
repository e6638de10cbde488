// "OPEN MANUALS" in a temporary working directory holding both, one or none of the manuals.

#include "terminal/gui/Manuals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "core/DialogService.h"

namespace {
const QString kController = QStringLiteral("Manual - QTU-1 and QTU-1A Series.pdf");
const QString kSoftware = QStringLiteral("Tessel Software Manual.pdf");
} // namespace

// The working directory and the dialog service belong to the whole process, so init sets both up
// before each row and cleanup puts them back. The scripted service stands in for the viewer: it
// records what it was asked to open and can be told to refuse.
class TestManuals : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensThePresentManualsInOrder_data();
    void opensThePresentManualsInOrder();

private:
    // Held by pointer so that cleanup decides when the directory is deleted.
    std::unique_ptr<QTemporaryDir> dir_;
    QString previousDir_;
    std::shared_ptr<ScriptedDialogService> dialogs_;
};

void TestManuals::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Has to be read before the change of directory, or cleanup would have nowhere to return to.
    previousDir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    dialogs_ = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs_);
}

void TestManuals::cleanup()
{
    setDialogService(nullptr);
    // Leave the directory before deleting it: some systems refuse to remove a process's current
    // directory.
    QDir::setCurrent(previousDir_);
    dir_.reset();
}

void TestManuals::opensThePresentManualsInOrder_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("firstOpens");   // whether the viewer takes the controller's manual
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("opened");

    QTest::newRow("both") << QStringList{kController, kSoftware} << true << 1
                          << QStringList{kController, kSoftware};
    QTest::newRow("only the controller's") << QStringList{kController} << true << 1 << QStringList{kController};
    // The program's manual alone opens nothing: it is reached only after the controller's has
    // opened.
    QTest::newRow("only the program's") << QStringList{kSoftware} << true << 1 << QStringList{};
    QTest::newRow("none") << QStringList{} << true << 1 << QStringList{};
    QTest::newRow("the first fails to open") << QStringList{kController, kSoftware} << false << 1
                                             << QStringList{kController};
    QTest::newRow("pressed twice opens both twice")
        << QStringList{kController, kSoftware} << true << 2
        << QStringList{kController, kSoftware, kController, kSoftware};
}

void TestManuals::opensThePresentManualsInOrder()
{
    QFETCH(QStringList, present);
    QFETCH(bool, firstOpens);
    QFETCH(int, presses);
    QFETCH(QStringList, opened);

    for (const QString &name : present) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    // The one refusal goes to the first request. Unanswered requests count as opened, as the rows
    // with nothing queued show.
    if (!firstOpens)
        dialogs_->queueAnswer(false);
    for (int i = 0; i < presses; ++i)
        tessel_OpenPDFfiles();

    QStringList asked;
    // A refused request is recorded as well, so the failing row still expects the controller's
    // manual here.
    for (const auto &call : dialogs_->calls()) {
        QCOMPARE(call.kind, ScriptedDialogService::Kind::OpenDocument);   // and never a message
        asked << call.text;
    }
    // The files were written by relative name, but the viewer must be given absolute paths.
    QStringList expected;
    for (const QString &name : opened)
        expected << QDir(dir_->path()).absoluteFilePath(name);
    QCOMPARE(asked, expected);
}

QTEST_MAIN(TestManuals)
#include "tst_manuals.moc"
