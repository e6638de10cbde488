// The fall-back files of the autosaves, at a name that other writers share: an earlier opening's
// or run's file there is set aside, never emptied, and two copies of Tessel in one folder keep one
// file each. The failure modes here fail for root as well.

#include "core/AtomicFile.h"
#include "core/FallbackFile.h"
#include "core/FileAside.h"
#include "core/FileAsideSeams.h"
#include "core/support_filehooks.h"
#include "core/support_fullfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TestFallbackFile : public QObject {
    Q_OBJECT

private slots:
    void settingAsideKeepsEveryFile_data();
    void settingAsideKeepsEveryFile();
    void twoWritersTakingTurnsKeepOneFileEach_data();
    void twoWritersTakingTurnsKeepOneFileEach();
    void aThirdOpeningSetsAsideOnce();
    void aFileThatCannotBeSetAsideSendsTheResultsUnderANumberedName();
    void aNameThatHoldsNoFileSendsTheResultsUnderANumberedName_data();
    void aNameThatHoldsNoFileSendsTheResultsUnderANumberedName();
    void withoutRenameOrLinksTheFileIsWrittenAtItsName();
    void aFailedWriteLeavesNothingOfItBehind();
    void aWriteThatFailsAfterSettingAsideSaysWhereThatFileWent();
    void aFileGoneByHandIsWrittenAgainAtItsName_data();
    void aFileGoneByHandIsWrittenAgainAtItsName();
    void twoFirstWritesAtOneInstantKeepOneFileEach();
    void aFilePutAtTheNameRightAfterTheSetAsideKeepsIt();
    void anotherWritersFileCaughtMovingTheOldFileIsKept();
    void aWriteMeetingAnotherAtTheNameKeepsItsLastFileUntilTheNewOneIsIn();
    void aFallBackFileIsOnTheDiskBeforeItIsNamed_data();
    void aFallBackFileIsOnTheDiskBeforeItIsNamed();
    void withoutRenameOrLinksThePlacedFileIsOnTheDisk();
    void aPlacingThatFailsLeavesTheLastGoodFileAtItsName();
    void aFileSetAsideUnderTheSetAsidesOwnNameIsFoundAgain();
    void aFileDeletedBetweenTheLookAndTheMoveEndsAtTheName();
    void runningOutOfNumberedNamesSaysSo();
    void aFileRenamedByHandWithAnotherAtTheNameSaysWhereThatWent();
    void aFileDeletedByHandGivesBackItsRoom_data();
    void aFileDeletedByHandGivesBackItsRoom();
    void noDescriptorOutlivesItsWriter();
    void aFileDeletedByHandFreesItsRoomForAnyWritersNextWrite_data();
    void aFileDeletedByHandFreesItsRoomForAnyWritersNextWrite();
    void aWriterThatIsDoneHoldsNothing();
};

namespace {

// What each file of the folder holds, sorted.
QStringList contentsOf(const QString &dir)
{
    QStringList held;
    for (const QString &name : entries(dir))
        held << QString::fromUtf8(readAll(QDir(dir).filePath(name)));
    held.sort();
    return held;
}

// The writer's next write of data while `Seam`, made from seamArgs, stands in for the system.
template <class Seam, class... SeamArgs>
FallbackFile::Outcome writeWhile(FallbackFile &writer, const QByteArray &data, SeamArgs &&...seamArgs)
{
    const Seam seam(std::forward<SeamArgs>(seamArgs)...);
    return writer.write(data);
}

} // namespace

void TestFallbackFile::settingAsideKeepsEveryFile_data()
{
    QTest::addColumn<QStringList>("there");        // files at the start, each holding its name
    QTest::addColumn<int>("renames");              // 0: as the system has them, 1: rename without replace missing, 2: and no links either
    QTest::addColumn<QString>("expectedAside");    // "" when nothing is set aside
    QTest::newRow("nothing there") << QStringList{} << 0 << "";
    QTest::newRow("a first earlier file") << QStringList{"f.txt"} << 0 << "f-1.txt";
    QTest::newRow("a third opening keeps the second's") << QStringList{"f.txt", "f-1.txt"} << 0 << "f-2.txt";
    QTest::newRow("no rename without replace") << QStringList{"f.txt", "f-1.txt"} << 1 << "f-2.txt";
    QTest::newRow("neither rename nor link") << QStringList{"f.txt", "f-1.txt"} << 2 << "f-aside-";
}

// Setting a file aside never empties, replaces or removes any file: the earlier ones keep their
// names, and the one set aside keeps what it holds.
void TestFallbackFile::settingAsideKeepsEveryFile()
{
    QFETCH(QStringList, there);
    QFETCH(int, renames);
    QFETCH(QString, expectedAside);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : there)
        QVERIFY(writeFileAtomically(dir.filePath(name), name.toUtf8()));
    RenameRefused refuse;
    RenameRefused::missing = renames >= 1;
    RenameRefused::linkMissing = renames >= 2;
    QString error;
    const std::optional<QString> aside = setFileAside(dir.filePath("f.txt"), &error);
    QCOMPARE(error, QString());
    if (expectedAside.isEmpty()) {
        QVERIFY(!aside);
        return;
    }
    QVERIFY(aside);
    QVERIFY2(QFileInfo(*aside).fileName().startsWith(expectedAside), qPrintable(*aside));
    QVERIFY(!QFile::exists(dir.filePath("f.txt")));
    QCOMPARE(readAll(*aside), QByteArray("f.txt"));
    for (const QString &name : there.mid(1))
        QCOMPARE(readAll(dir.filePath(name)), name.toUtf8());
}

void TestFallbackFile::twoWritersTakingTurnsKeepOneFileEach_data()
{
    QTest::addColumn<bool>("renameMissing");
    QTest::newRow("rename without replace") << false;
    QTest::newRow("links instead") << true;
}

// Two copies of the program in one folder, both autosaves failing, write their fall-back files
// by turns: the earlier run's file is set aside once; the first copy's file, which that running
// copy holds, is left alone by the second copy's first write, which goes under the next free
// numbered name, so the box each copy showed stays true. Each copy then has one file, holding all
// it wrote last, and each write names where it went.
void TestFallbackFile::twoWritersTakingTurnsKeepOneFileEach()
{
    QFETCH(bool, renameMissing);
    const mode_t umaskBefore = ::umask(022);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    QVERIFY(writeFileAtomically(path, "an earlier run\n"));
    RenameRefused refuse;
    RenameRefused::missing = renameMissing;
    FallbackFile a(path), b(path);

    const FallbackFile::Outcome firstA = a.write("A 1\n");
    QCOMPARE(firstA.path, std::optional<QString>(path));
    QCOMPARE(firstA.setAside, QStringList{dir.filePath("recovered-1.txt")});
    const FallbackFile::Outcome firstB = b.write("B 1\n");
    QCOMPARE(firstB.path, std::optional<QString>(dir.filePath("recovered-2.txt")));
    QCOMPARE(firstB.elsewhere, FallbackFile::Elsewhere::TakenByAnother);
    QCOMPARE(firstB.setAside, QStringList());   // A's file stays A's
    for (int i = 2; i <= 20; ++i) {
        const FallbackFile::Outcome fromA = a.write("A " + QByteArray::number(i) + "\n");
        QCOMPARE(fromA.path, std::optional<QString>(path));
        QCOMPARE(fromA.elsewhere, FallbackFile::Elsewhere::No);
        QCOMPARE(fromA.setAside, QStringList());
        const FallbackFile::Outcome fromB = b.write("B " + QByteArray::number(i) + "\n");
        QCOMPARE(fromB.path, std::optional<QString>(dir.filePath("recovered-2.txt")));
        QCOMPARE(fromB.elsewhere, FallbackFile::Elsewhere::TakenByAnother);
        QCOMPARE(fromB.setAside, QStringList());
    }
    QCOMPARE(contentsOf(dir.path()), (QStringList{"A 20\n", "B 20\n", "an earlier run\n"}));
    QCOMPARE(readAll(path), QByteArray("A 20\n"));
    // Readable as any file written here is, not only by the one who wrote it.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::ReadGroup | QFile::ReadOther);
}

// A third opening (a terminal opened again beside two running copies) leaves their files alone
// and goes under the next free numbered name; once a writer has ended (its terminal closed), the
// next first write sets its file aside, once, as an earlier run's.
void TestFallbackFile::aThirdOpeningSetsAsideOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile a(path), b(path);
    QVERIFY(a.write("A 1\n").path);
    QCOMPARE(b.write("B 1\n").path, std::optional<QString>(dir.filePath("recovered-1.txt")));
    FallbackFile c(path);
    const FallbackFile::Outcome firstC = c.write("C 1\n");
    QCOMPARE(firstC.path, std::optional<QString>(dir.filePath("recovered-2.txt")));
    QCOMPARE(firstC.setAside, QStringList());
    for (int i = 2; i <= 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        QCOMPARE(a.write("A " + n + "\n").path, std::optional<QString>(path));
        QCOMPARE(b.write("B " + n + "\n").path, std::optional<QString>(dir.filePath("recovered-1.txt")));
        const FallbackFile::Outcome fromC = c.write("C " + n + "\n");
        QCOMPARE(fromC.path, std::optional<QString>(dir.filePath("recovered-2.txt")));
        QCOMPARE(fromC.setAside, QStringList());
    }
    QCOMPARE(contentsOf(dir.path()), (QStringList{"A 5\n", "B 5\n", "C 5\n"}));
    a.letGo();
    FallbackFile d(path);
    const FallbackFile::Outcome firstD = d.write("D 1\n");
    QCOMPARE(firstD.path, std::optional<QString>(path));
    QCOMPARE(firstD.setAside, QStringList{dir.filePath("recovered-3.txt")});   // A's file
    QCOMPARE(contentsOf(dir.path()), (QStringList{"A 5\n", "B 5\n", "C 5\n", "D 1\n"}));
}

// A file at the fall-back name that cannot be set aside stays as it is; this writer's file goes
// under the next free numbered name, and its later writes go there too.
void TestFallbackFile::aFileThatCannotBeSetAsideSendsTheResultsUnderANumberedName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    QVERIFY(writeFileAtomically(path, "an earlier run\n"));
    QVERIFY(writeFileAtomically(dir.filePath("recovered-1.txt"), "the run before\n"));
    RenameRefused refuse;
    RenameRefused::refused = "/recovered.txt";
    FallbackFile writer(path);
    for (const QByteArray &data : {QByteArray("this opening 1\n"), QByteArray("this opening 2\n")}) {
        const FallbackFile::Outcome written = writer.write(data);
        QVERIFY2(written.path, qPrintable(written.error));
        QCOMPARE(*written.path, dir.filePath("recovered-2.txt"));
        QCOMPARE(written.elsewhere, FallbackFile::Elsewhere::NotSetAside);
    }
    QCOMPARE(readAll(dir.filePath("recovered-2.txt")), QByteArray("this opening 2\n"));
    QCOMPARE(readAll(path), QByteArray("an earlier run\n"));
    QCOMPARE(readAll(dir.filePath("recovered-1.txt")), QByteArray("the run before\n"));
    QCOMPARE(entries(dir.path()).size(), 3);
}

void TestFallbackFile::aNameThatHoldsNoFileSendsTheResultsUnderANumberedName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a pipe") << "pipe";
    QTest::newRow("a socket") << "socket";
}

// Something that is no file holds the fall-back name: the results still go into a file, under
// the next free numbered name, and what is at the name is left alone.
void TestFallbackFile::aNameThatHoldsNoFileSendsTheResultsUnderANumberedName()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    int socketFd = -1;
    const auto closeSocket = qScopeGuard([&socketFd] {
        if (socketFd >= 0)
            ::close(socketFd);
    });
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(name.size() < qsizetype(sizeof address.sun_path));
        std::copy(name.begin(), name.end(), address.sun_path);
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    const QFileInfo before(path);
    FallbackFile writer(path);
    for (const QByteArray &data : {QByteArray("results 1\n"), QByteArray("results 2\n")}) {
        const FallbackFile::Outcome written = writer.write(data);
        QVERIFY2(written.path, qPrintable(written.error));
        QCOMPARE(*written.path, dir.filePath("recovered-1.txt"));
        QCOMPARE(written.elsewhere, FallbackFile::Elsewhere::NotAFile);
    }
    QCOMPARE(readAll(dir.filePath("recovered-1.txt")), QByteArray("results 2\n"));
    QCOMPARE(QFileInfo(path).isDir(), before.isDir());
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(entries(dir.path()), (QStringList{"recovered-1.txt", "recovered.txt"}));
}

// A file system that can give no file a second name without replacing (neither the rename that
// keeps what is there nor hard links, as FAT): the fall-back file is still written, at its name,
// and written anew by the next write.
void TestFallbackFile::withoutRenameOrLinksTheFileIsWrittenAtItsName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    RenameRefused refuse;
    RenameRefused::missing = true;
    RenameRefused::linkMissing = true;
    FallbackFile writer(path);
    for (const QByteArray &data : {QByteArray("results 1\n"), QByteArray("results 1\nresults 2\n")}) {
        const FallbackFile::Outcome written = writer.write(data);
        QVERIFY2(written.path, qPrintable(written.error));
        QCOMPARE(*written.path, path);
        QCOMPARE(readAll(path), data);
        QCOMPARE(entries(dir.path()), QStringList{"recovered.txt"});
    }
    // Once the first writer has ended, a second writer's first write sets its file aside (under a
    // name of its own, as no numbered name can be given without links) and writes its own at the
    // name.
    writer.letGo();
    FallbackFile other(path);
    const FallbackFile::Outcome written = other.write("other\n");
    QVERIFY2(written.path, qPrintable(written.error));
    QCOMPARE(*written.path, path);
    QCOMPARE(written.setAside.size(), 1);
    QCOMPARE(readAll(written.setAside.first()), QByteArray("results 1\nresults 2\n"));
}

// The disk fills up while the new file is written: the write fails and says why, no part of the
// new file stays behind, and every file is as it was.
void TestFallbackFile::aFailedWriteLeavesNothingOfItBehind()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    QVERIFY(writeFileAtomically(path, "an earlier run\n"));
    FallbackFile writer(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const FallbackFile::Outcome written =
            withFileSizeLimit(1000, [&] { return writer.write(QByteArray(3000, 'r')); });
        QVERIFY(!written.path);
        QVERIFY2(written.error.contains("File too large"), qPrintable(written.error));
        QCOMPARE(entries(dir.path()), QStringList{"recovered.txt"});
        QCOMPARE(readAll(path), QByteArray("an earlier run\n"));
    }
}

// The write set the earlier file aside and then failed: the file set aside stays where it went,
// and the failure says where, so that the box can tell the person.
void TestFallbackFile::aWriteThatFailsAfterSettingAsideSaysWhereThatFileWent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    QVERIFY(writeFileAtomically(path, "an earlier run\n"));
    const PlacingFails placingFails;
    FallbackFile writer(path);
    const FallbackFile::Outcome written = writer.write("results\n");
    QVERIFY(!written.path);
    QVERIFY2(written.error.contains("Input/output error"), qPrintable(written.error));
    QCOMPARE(written.setAside, QStringList{dir.filePath("recovered-1.txt")});
    QCOMPARE(readAll(dir.filePath("recovered-1.txt")), QByteArray("an earlier run\n"));
    QCOMPARE(entries(dir.path()), QStringList{"recovered-1.txt"});
}

void TestFallbackFile::aFileGoneByHandIsWrittenAgainAtItsName_data()
{
    QTest::addColumn<int>("goneAfter");   // the write after which the file goes
    QTest::addColumn<QString>("how");     // "deleted", "moved away", "renamed"
    QTest::newRow("deleted after the first write") << 1 << "deleted";
    QTest::newRow("deleted after the second write") << 2 << "deleted";
    QTest::newRow("moved out of the folder") << 1 << "moved away";
    QTest::newRow("renamed in its folder") << 2 << "renamed";
}

// A technician deletes the fall-back file (or moves it away) while the autosave still fails:
// every later write still lands in a file, at the name, holding the whole log; a file the person
// kept elsewhere is left as it is. New files of the writer's own get the number the deleted file
// had (as on ext4): the writer is not fooled by it.
void TestFallbackFile::aFileGoneByHandIsWrittenAgainAtItsName()
{
    QFETCH(int, goneAfter);
    QFETCH(QString, how);
    QTemporaryDir dir, elsewhere;
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile writer(path);
    QByteArray log;
    for (int i = 1; i <= 6; ++i) {
        log += "result " + QByteArray::number(i) + "\n";
        const FallbackFile::Outcome written = writer.write(log);
        QVERIFY2(written.path, qPrintable(written.error));
        QCOMPARE(*written.path, path);
        QCOMPARE(written.elsewhere, FallbackFile::Elsewhere::No);
        QCOMPARE(written.setAside, QStringList());
        QCOMPARE(readAll(path), log);
        if (i != goneAfter)
            continue;
        if (how == "deleted")
            QCOMPARE(::unlink(QFile::encodeName(path).constData()), 0);
        else if (how == "moved away")
            QVERIFY(QFile::rename(path, elsewhere.filePath("kept.txt")));
        else
            QVERIFY(QFile::rename(path, dir.filePath("kept.txt")));
    }
    const QStringList left = how == "renamed" ? QStringList{"kept.txt", "recovered.txt"} : QStringList{"recovered.txt"};
    QCOMPARE(entries(dir.path()), left);
    if (how == "renamed")
        QCOMPARE(readAll(dir.filePath("kept.txt")), log.left(log.indexOf("result 3")));
    if (how == "moved away")
        QCOMPARE(readAll(elsewhere.filePath("kept.txt")), QByteArray("result 1\n"));
}

namespace {

// A second writer's first write at the moment this writer's new file has just got the name, as
// two copies of Tessel starting their fall-back files at one instant.
struct SecondWriterRightAfterTheName {
    static inline FallbackFile *second = nullptr;
    static inline QByteArray name;
    static inline FallbackFile::Outcome secondsOutcome;
    static int rename(const char *from, const char *to)
    {
        const int result = fileAside_renameNoReplaceBySystem(from, to);
        if (result == 0 && second && QByteArray(to) == name) {
            FallbackFile *now = std::exchange(second, nullptr);
            secondsOutcome = now->write("B 1\n");
        }
        return result;
    }
    SecondWriterRightAfterTheName(FallbackFile &writer, const QString &path)
    {
        second = &writer;
        name = QFile::encodeName(path);
        fileAside_renameNoReplace = rename;
    }
    ~SecondWriterRightAfterTheName()
    {
        second = nullptr;
        fileAside_renameNoReplace = fileAside_renameNoReplaceBySystem;
    }
};

} // namespace

// Copy B's first write comes right after copy A's new file got the name: B sets A's file aside,
// A's next write finds it there and goes on in it; B's file at the name is never taken for A's.
void TestFallbackFile::twoFirstWritesAtOneInstantKeepOneFileEach()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile a(path), b(path);
    QVERIFY(writeWhile<SecondWriterRightAfterTheName>(a, "A 1\n", b, path).path);
    QCOMPARE(SecondWriterRightAfterTheName::secondsOutcome.path, std::optional<QString>(path));
    QCOMPARE(SecondWriterRightAfterTheName::secondsOutcome.setAside, QStringList{dir.filePath("recovered-1.txt")});
    for (int i = 2; i <= 4; ++i) {
        const QByteArray n = QByteArray::number(i);
        const FallbackFile::Outcome fromA = a.write("A " + n + "\n");
        QCOMPARE(fromA.path, std::optional<QString>(dir.filePath("recovered-1.txt")));
        QCOMPARE(fromA.elsewhere, FallbackFile::Elsewhere::TakenByAnother);
        QCOMPARE(fromA.setAside, QStringList());
        const FallbackFile::Outcome fromB = b.write("B " + n + "\n");
        QCOMPARE(fromB.path, std::optional<QString>(path));
        QCOMPARE(fromB.setAside, QStringList());
    }
    QCOMPARE(contentsOf(dir.path()), (QStringList{"A 4\n", "B 4\n"}));
    QCOMPARE(readAll(path), QByteArray("B 4\n"));
}

namespace {

// Another writer's file comes to the name right after this writer's set-aside moved the file
// found there away.
struct AnotherFileAfterTheSetAside : NamesGivenBy {
    static inline QByteArray name;
    static inline bool done = false;
    static int rename(const char *from, const char *to)
    {
        const int result = fileAside_renameNoReplaceBySystem(from, to);
        if (result == 0 && !done && QByteArray(from) == name) {
            done = true;
            QFile other(QFile::decodeName(name));
            if (other.open(QIODevice::WriteOnly))
                other.write("another copy\n");
        }
        return result;
    }
    explicit AnotherFileAfterTheSetAside(const QString &path) : NamesGivenBy(rename)
    {
        name = QFile::encodeName(path);
        done = false;
    }
};

} // namespace

// The first write sets aside what it finds once: a file another writer puts at the name right
// after that keeps the name, and this writer goes to a numbered name.
void TestFallbackFile::aFilePutAtTheNameRightAfterTheSetAsideKeepsIt()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    QVERIFY(writeFileAtomically(path, "an earlier run\n"));
    FallbackFile writer(path);
    const FallbackFile::Outcome written = writeWhile<AnotherFileAfterTheSetAside>(writer, "this opening\n", path);
    QCOMPARE(written.setAside, QStringList{dir.filePath("recovered-1.txt")});
    QCOMPARE(written.path, std::optional<QString>(dir.filePath("recovered-2.txt")));
    QCOMPARE(written.elsewhere, FallbackFile::Elsewhere::TakenByAnother);
    QCOMPARE(readAll(path), QByteArray("another copy\n"));
    QCOMPARE(readAll(dir.filePath("recovered-1.txt")), QByteArray("an earlier run\n"));
    QCOMPARE(readAll(dir.filePath("recovered-2.txt")), QByteArray("this opening\n"));
}

namespace {

// Right before this writer moves its old file away, another writer's first write sets it aside
// and puts its own file at the name.
struct AnotherWriterBeforeTheMove : NewFilesOpenedBy {
    static inline QString path;
    static inline bool done = false;
    static int open(const char *name, int flags, mode_t mode)
    {
        if (!done && QByteArray(name).contains("-old-")) {
            done = true;
            QString error;
            setFileAside(path, &error);
            QFile other(path);
            if (other.open(QIODevice::WriteOnly))
                other.write("another copy\n");
        }
        return fileAside_openNewBySystem(name, flags, mode);
    }
    explicit AnotherWriterBeforeTheMove(const QString &at) : NewFilesOpenedBy(open)
    {
        path = at;
        done = false;
    }
};

} // namespace

// Another writer's file caught while this writer moves its old file aside is kept, never
// removed, and the write says where it went; this writer's new file replaces its own file.
void TestFallbackFile::anotherWritersFileCaughtMovingTheOldFileIsKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile writer(path);
    QVERIFY(writer.write("mine 1\n").path);
    const FallbackFile::Outcome written = writeWhile<AnotherWriterBeforeTheMove>(writer, "mine 2\n", path);
    QVERIFY2(written.path, qPrintable(written.error));
    QCOMPARE(*written.path, dir.filePath("recovered-1.txt"));   // where the other's set-aside put it
    QCOMPARE(written.setAside, QStringList{dir.filePath("recovered-2.txt")});
    QCOMPARE(readAll(dir.filePath("recovered-1.txt")), QByteArray("mine 2\n"));
    QCOMPARE(readAll(dir.filePath("recovered-2.txt")), QByteArray("another copy\n"));
    QCOMPARE(entries(dir.path()), (QStringList{"recovered-1.txt", "recovered-2.txt"}));
}

namespace {

// This writer's new file meets another writer's at the name the moment the old file left it,
// and no numbered name can be given to it (the disk is full).
struct TakenThenFull : NamesGivenBy {
    static inline QByteArray name;
    static int rename(const char *from, const char *to)
    {
        if (QByteArray(from).contains("-new-")) {
            if (QByteArray(to) != name) {
                errno = ENOSPC;
                return -1;
            }
            QFile other(QFile::decodeName(name));
            if (other.open(QIODevice::NewOnly))
                other.write("another copy\n");
        }
        return fileAside_renameNoReplaceBySystem(from, to);
    }
    explicit TakenThenFull(const QString &path) : NamesGivenBy(rename) { name = QFile::encodeName(path); }
};

} // namespace

// A write that meets another copy at the name and then cannot place its new file keeps its last
// good file (under a numbered name, and says where); the next write goes on in that file.
void TestFallbackFile::aWriteMeetingAnotherAtTheNameKeepsItsLastFileUntilTheNewOneIsIn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile writer(path);
    QVERIFY(writer.write("results 1\n").path);
    const FallbackFile::Outcome failed = writeWhile<TakenThenFull>(writer, "results 1\nresults 2\n", path);
    QVERIFY(!failed.path);
    QVERIFY2(failed.error.contains("No space left on device"), qPrintable(failed.error));
    QCOMPARE(failed.setAside, QStringList{dir.filePath("recovered-1.txt")});
    QCOMPARE(readAll(dir.filePath("recovered-1.txt")), QByteArray("results 1\n"));
    QCOMPARE(readAll(path), QByteArray("another copy\n"));
    QCOMPARE(entries(dir.path()), (QStringList{"recovered-1.txt", "recovered.txt"}));

    const FallbackFile::Outcome next = writer.write("results 1\nresults 2\nresults 3\n");
    QCOMPARE(next.path, std::optional<QString>(dir.filePath("recovered-1.txt")));
    QCOMPARE(next.elsewhere, FallbackFile::Elsewhere::TakenByAnother);
    QCOMPARE(readAll(dir.filePath("recovered-1.txt")), QByteArray("results 1\nresults 2\nresults 3\n"));
    QCOMPARE(readAll(path), QByteArray("another copy\n"));
}

namespace {

// What reaches the disk, and when: each sync and each name given, in order, on a disk that may
// not write back.
struct DiskJournal : DiskThatCannotWriteBack, NamesGivenBy {
    static int rename(const char *from, const char *to)
    {
        const int result = fileAside_renameNoReplaceBySystem(from, to);
        if (result == 0)
            journal << "named " + QFileInfo(QFile::decodeName(to)).fileName();
        return result;
    }
    DiskJournal(bool fileFails, bool folderFails) : DiskThatCannotWriteBack(fileFails, folderFails), NamesGivenBy(rename) {}
};

} // namespace

void TestFallbackFile::aFallBackFileIsOnTheDiskBeforeItIsNamed_data()
{
    QTest::addColumn<bool>("fileSyncFails");
    QTest::addColumn<bool>("folderSyncFails");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("synced, named, the name synced")
        << false << false << QStringList{"file synced", "named recovered.txt", "folder synced"};
    QTest::newRow("the data cannot be synced") << true << false << QStringList{"file synced"};
    QTest::newRow("the name cannot be synced")
        << false << true << QStringList{"file synced", "named recovered.txt", "folder synced"};
}

// The new file is on the disk before it gets the name, and the name is on the disk before the
// write counts as done: a power cut after the box leaves the whole file. A sync that fails fails
// the write; a file whose data could not be synced is never named.
void TestFallbackFile::aFallBackFileIsOnTheDiskBeforeItIsNamed()
{
    QFETCH(bool, fileSyncFails);
    QFETCH(bool, folderSyncFails);
    QFETCH(QStringList, events);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile writer(path);
    const FallbackFile::Outcome written = writeWhile<DiskJournal>(writer, "results\n", fileSyncFails, folderSyncFails);
    QCOMPARE(DiskJournal::journal, events);
    QCOMPARE(bool(written.path), !fileSyncFails && !folderSyncFails);
    if (!written.path)
        QVERIFY2(written.error.contains("Input/output error"), qPrintable(written.error));
    if (fileSyncFails)
        QCOMPARE(entries(dir.path()), QStringList());
}

// The same on a file system without a rename that keeps what is there and without links: the file
// made at the name by the write itself is on the disk too (the new file, the file at the name,
// then the folder).
void TestFallbackFile::withoutRenameOrLinksThePlacedFileIsOnTheDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    RenameRefused refuse;
    RenameRefused::missing = true;
    RenameRefused::linkMissing = true;
    FallbackFile writer(path);
    const FallbackFile::Outcome written = writeWhile<DiskThatCannotWriteBack>(writer, "results\n", false, false);
    QVERIFY2(written.path, qPrintable(written.error));
    QCOMPARE(DiskThatCannotWriteBack::journal, (QStringList{"file synced", "file synced", "folder synced"}));
    QCOMPARE(readAll(path), QByteArray("results\n"));
}

// The new file cannot be placed for a reason that is no other copy (an I/O error): the last good
// file goes back to its name, and is the only file there.
void TestFallbackFile::aPlacingThatFailsLeavesTheLastGoodFileAtItsName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile writer(path);
    QVERIFY(writer.write("results 1\n").path);
    const FallbackFile::Outcome failed = writeWhile<PlacingFails>(writer, "results 1\nresults 2\n");
    QVERIFY(!failed.path);
    QVERIFY2(failed.error.contains("Input/output error"), qPrintable(failed.error));
    QCOMPARE(failed.setAside, QStringList());
    QCOMPARE(entries(dir.path()), QStringList{"recovered.txt"});
    QCOMPARE(readAll(path), QByteArray("results 1\n"));
    // And the writer goes on in it.
    QCOMPARE(writer.write("results 1\nresults 2\n").path, std::optional<QString>(path));
    QCOMPARE(entries(dir.path()), QStringList{"recovered.txt"});
}

// Another writer's set-aside, where no rename keeps what is there, moves this writer's file to a
// name of its own first ("-aside-<pid>-<n>") and stopped there: this writer finds it again.
void TestFallbackFile::aFileSetAsideUnderTheSetAsidesOwnNameIsFoundAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile writer(path);
    QVERIFY(writer.write("mine 1\n").path);
    const QString aside = dir.filePath("recovered-aside-99999-0.txt");
    QVERIFY(QFile::rename(path, aside));
    const FallbackFile::Outcome written = writer.write("mine 2\n");
    QCOMPARE(written.path, std::optional<QString>(aside));
    QCOMPARE(written.setAside, QStringList());
    QCOMPARE(readAll(aside), QByteArray("mine 2\n"));
    QCOMPARE(entries(dir.path()), QStringList{"recovered-aside-99999-0.txt"});
}

namespace {

// The fall-back file is deleted by hand right after the writer looked for it, before it moves it.
struct DeletedBeforeTheMove : NewFilesOpenedBy {
    static inline QByteArray name;
    static int open(const char *file, int flags, mode_t mode)
    {
        if (QByteArray(file).contains("-old-"))
            ::unlink(name.constData());
        return fileAside_openNewBySystem(file, flags, mode);
    }
    explicit DeletedBeforeTheMove(const QString &path) : NewFilesOpenedBy(open) { name = QFile::encodeName(path); }
};

} // namespace

void TestFallbackFile::aFileDeletedBetweenTheLookAndTheMoveEndsAtTheName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile writer(path);
    QVERIFY(writer.write("results 1\n").path);
    const FallbackFile::Outcome written = writeWhile<DeletedBeforeTheMove>(writer, "results 1\nresults 2\n", path);
    QCOMPARE(written.path, std::optional<QString>(path));
    QCOMPARE(written.setAside, QStringList());
    QCOMPARE(entries(dir.path()), QStringList{"recovered.txt"});
    QCOMPARE(readAll(path), QByteArray("results 1\nresults 2\n"));
}

namespace {

// Every numbered name of the fall-back file is taken.
struct NoNumberedNameFree : NamesGivenBy {
    static int rename(const char *from, const char *to)
    {
        if (QByteArray(to).contains("recovered-")) {
            errno = EEXIST;
            return -1;
        }
        return fileAside_renameNoReplaceBySystem(from, to);
    }
    NoNumberedNameFree() : NamesGivenBy(rename) {}
};

} // namespace

// A folder at the name and every numbered name taken: the write fails and says so, not "File
// exists".
void TestFallbackFile::runningOutOfNumberedNamesSaysSo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    QVERIFY(QDir().mkdir(path));
    FallbackFile writer(path);
    const FallbackFile::Outcome written = writeWhile<NoNumberedNameFree>(writer, "results\n");
    QVERIFY(!written.path);
    QCOMPARE(written.error, QString("Cannot save \"%1\": no free numbered name beside it").arg(path));
    QCOMPARE(entries(dir.path()), QStringList{"recovered.txt"});
}

// The technician renames the fall-back file in its folder and puts a file of their own at its
// name: the next write keeps that file under a numbered name and says where it went.
void TestFallbackFile::aFileRenamedByHandWithAnotherAtTheNameSaysWhereThatWent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile writer(path);
    QVERIFY(writer.write("results 1\n").path);
    QVERIFY(QFile::rename(path, dir.filePath("shift 1.txt")));
    QVERIFY(writeFileAtomically(path, "my own notes\n"));
    const FallbackFile::Outcome written = writer.write("results 1\nresults 2\n");
    QCOMPARE(written.path, std::optional<QString>(path));
    QCOMPARE(written.setAside, QStringList{dir.filePath("recovered-1.txt")});
    QCOMPARE(readAll(dir.filePath("recovered-1.txt")), QByteArray("my own notes\n"));
    QCOMPARE(readAll(dir.filePath("shift 1.txt")), QByteArray("results 1\n"));
    QCOMPARE(readAll(path), QByteArray("results 1\nresults 2\n"));
}

namespace {

// Whether the process holds a file that was at `path` and has been deleted since.
bool holdsDeletedFile(const QString &path)
{
    const QString deleted = QFileInfo(path).absoluteFilePath() + " (deleted)";
    for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fd.filePath()).constData(), target, sizeof target - 1);
        if (n > 0 && QFile::decodeName(QByteArray(target, n)) == deleted)
            return true;
    }
    return false;
}

// The disk is full when the writer makes its new file: whether it still held the deleted
// fall-back file at that moment is noted. With `deleteThen`, the technician deletes the file
// right then (after the writer looked for it), and the write fails.
struct FullDiskWatch : NewFilesOpenedBy {
    static inline QString path;
    static inline bool deleteThen = false;
    static inline int heldAtTheNewFile = -1;
    static int open(const char *name, int flags, mode_t mode)
    {
        if (QByteArray(name).contains("-new-")) {
            if (deleteThen)
                ::unlink(QFile::encodeName(path).constData());
            heldAtTheNewFile = holdsDeletedFile(path);
            errno = ENOSPC;
            return -1;
        }
        return fileAside_openNewBySystem(name, flags, mode);
    }
    FullDiskWatch(const QString &at, bool deleting) : NewFilesOpenedBy(open)
    {
        path = at;
        deleteThen = deleting;
        heldAtTheNewFile = -1;
    }
};

} // namespace

void TestFallbackFile::aFileDeletedByHandGivesBackItsRoom_data()
{
    QTest::addColumn<bool>("deletedDuringTheWrite");
    QTest::newRow("deleted before the next write") << false;
    QTest::newRow("deleted while the next write fails") << true;
}

// The disk fills while the autosave fails; the technician deletes the big fall-back file to make
// room. The writer no longer holds it when its next write needs room (or, deleted during a write
// that failed, once that write is over), so the file system gets its room back at once.
void TestFallbackFile::aFileDeletedByHandGivesBackItsRoom()
{
    QFETCH(bool, deletedDuringTheWrite);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    FallbackFile writer(path);
    QVERIFY(writer.write(QByteArray(100000, 'r')).path);
    QVERIFY(!holdsDeletedFile(path));
    if (!deletedDuringTheWrite)
        QCOMPARE(::unlink(QFile::encodeName(path).constData()), 0);
    const FallbackFile::Outcome failed = writeWhile<FullDiskWatch>(writer, QByteArray(100010, 'r'), path, deletedDuringTheWrite);
    QVERIFY(!failed.path);
    QVERIFY2(failed.error.contains("No space left on device"), qPrintable(failed.error));
    if (!deletedDuringTheWrite)
        QCOMPARE(FullDiskWatch::heldAtTheNewFile, 0);
    QVERIFY(!holdsDeletedFile(path));
    // Room again: the whole log is written at the name.
    QCOMPARE(writer.write("results\n").path, std::optional<QString>(path));
    QCOMPARE(readAll(path), QByteArray("results\n"));
}

// A writer holds one descriptor, its file's, from a write on: no write (done or failed), no
// replacing of the writer (a terminal opened again) and no writer's end leaves one more open.
void TestFallbackFile::noDescriptorOutlivesItsWriter()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered.txt");
    const int before = openDescriptors();
    {
        FallbackFile writer(path);
        QCOMPARE(openDescriptors(), before);
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(writer.write("results " + QByteArray::number(i) + "\n").path);
            QCOMPARE(openDescriptors(), before + 1);
        }
        QVERIFY(!writeWhile<PlacingFails>(writer, "results 4\n").path);
        QCOMPARE(openDescriptors(), before + 1);
        {
            const UnwritableFallBack full(path);
            QVERIFY(!writer.write("results 5\n").path);
        }
        QCOMPARE(openDescriptors(), before + 1);
        QVERIFY(QFile::remove(path));
        QVERIFY(!writeWhile<FullDiskWatch>(writer, "results 6\n", path, false).path);
        QCOMPARE(openDescriptors(), before);
        QVERIFY(writer.write("results 7\n").path);
        writer = FallbackFile(dir.filePath("other.txt"));
        QCOMPARE(openDescriptors(), before);
        QVERIFY(writer.write("results 8\n").path);
        QCOMPARE(openDescriptors(), before + 1);
    }
    QCOMPARE(openDescriptors(), before);
}

namespace {

// The files this process holds that have been deleted.
QStringList deletedFilesHeld()
{
    QStringList out;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (target.endsWith(QStringLiteral(" (deleted)")))
            out << target;
    }
    return out;
}

} // namespace

void TestFallbackFile::aFileDeletedByHandFreesItsRoomForAnyWritersNextWrite_data()
{
    QTest::addColumn<QString>("next");
    for (const char *next : {"the other fall-back file", "an append", "a whole-file save"})
        QTest::newRow(next) << QString::fromLatin1(next);
}
// On a full disk the technician deletes the big curves fall-back file: its room comes back before
// the very next write of any file (the log's fall-back, an append, a save), not only at the next
// write of the writer that held it.
void TestFallbackFile::aFileDeletedByHandFreesItsRoomForAnyWritersNextWrite()
{
    QFETCH(QString, next);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FallbackFile curves(dir.filePath("recovered_graphs_CSV.csv"));
    FallbackFile log(dir.filePath("recovered_screwdriving_log.txt"));
    QVERIFY(curves.write(QByteArray(4096, 'c')).path);
    QVERIFY(QFile::remove(dir.filePath("recovered_graphs_CSV.csv")));
    QCOMPARE(deletedFilesHeld().size(), 1);
    bool written = false;
    if (next == "the other fall-back file")
        written = bool(log.write("OK one\n").path);
    else if (next == "an append")
        written = !appendToFileWhole(dir.filePath("log.txt"), "OK one\n");
    else
        written = writeFileAtomically(dir.filePath("log.txt"), "OK one\n");
    QVERIFY(written);
    QCOMPARE(deletedFilesHeld(), QStringList());
}

// A writer whose terminal has closed holds its file no longer: deleted by hand, it frees its
// room at once, and a stick it is on can be unmounted.
void TestFallbackFile::aWriterThatIsDoneHoldsNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("recovered_graphs_CSV.csv");
    const int before = openDescriptors();
    FallbackFile writer(path);
    QVERIFY(writer.write("curves\n").path);
    QCOMPARE(openDescriptors(), before + 1);
    writer.letGo();
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(readAll(path), QByteArray("curves\n"));
}

QTEST_GUILESS_MAIN(TestFallbackFile)
#include "tst_fallbackfile.moc"
