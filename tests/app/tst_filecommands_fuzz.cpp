// OPEN FILE meets whatever bytes a user picks. Valid files of both layouts are cut, extended,
// given other keys and flipped at random; each is opened headless. Whatever happens, the
// command ends with one of its own messages, and an open that is refused or fails leaves the
// configuration as it was (the version key aside). The seed is printed; set TESSEL_FUZZ_SEED
// to replay a run.

#include "support_qtufiles.h"

#include "app/FileCommands.h"
#include "core/DialogService.h"
#include "files/QtuRecords.h"
#include "settings/Opts.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace qtutest;
using Kind = ScriptedDialogService::Kind;

namespace {

// Every case adds to exactly one of the two counters at the end, so a completed run reports
// refused and loaded files that sum to this number.
constexpr int kCases = 240;

const QString kFilter = "qtu files (*.qtu)";
const QString kOpenError = "Error opening QTU file:\n";

// Other marks boxes that may accompany an open but don't settle it: warnings, the save chooser and
// a failed save after a conversion.
enum class Outcome { Refused, Loaded, Other };

// The refusal of a current-length file whose key names neither current controller: it keeps
// even the key the records held.
bool isUnknownKey(const ScriptedDialogService::Call &c)
{
    return c.kind == Kind::Error && c.title == QLatin1String("File format")
           && c.text.startsWith("The file selected has a version key (")
           && c.text.contains("that this Tessel version does not know");
}

// Which of the command's messages a call is; Refused for the refusals and failures of the open.
std::optional<Outcome> classify(const ScriptedDialogService::Call &c)
{
    // Kind and title pick the branch, then the text must fit too. A known title over an unknown
    // text gives nullopt, which the caller treats as a test failure.
    const auto is = [&](Kind k, const char *title) { return c.kind == k && c.title == QLatin1String(title); };
    if (is(Kind::Error, "File format"))
        return c.text == "The file selected does not appear to be a proper QTU file." || isUnknownKey(c)
                   ? std::optional(Outcome::Refused)
                   : std::nullopt;
    if (is(Kind::Error, "File conversion"))
        return c.text.endsWith("\nConversion was attempted and failed.") ? std::optional(Outcome::Refused)
                                                                           : std::nullopt;
    if (is(Kind::Error, "Error")) {
        // The size check demands a reason after the prefix; the bare prefix falls through to
        // nullopt.
        if (c.text.startsWith(kOpenError) && c.text.size() > kOpenError.size())
            return Outcome::Refused;
        // The offered save after a conversion may refuse the converted data.
        if (c.text.startsWith("Setup file not saved.\n")
            || (c.text.startsWith("Error: Programs ") && c.text.endsWith("\nSave procedure aborted.")))
            return Outcome::Other;
        return std::nullopt;
    }
    if (is(Kind::Warning, "Warning")) {
        if (c.text.startsWith("Warning: Invalid REMOTE PRG - REMOTE SEQ - VELX - BARCODE combination loaded."))
            return Outcome::Other;
        if (c.text.startsWith("Warning: Programs ")
            && c.text.endsWith(" have the same barcode set.\nAn invalid qtu file has been opened"))
            return Outcome::Other;
        return std::nullopt;
    }
    if (is(Kind::Info, "OK"))
        return c.text == "Setup file loaded correctly." ? std::optional(Outcome::Loaded) : std::nullopt;
    if (is(Kind::Info, "File conversion"))
        return c.text.contains("The data was loaded and converted") ? std::optional(Outcome::Loaded) : std::nullopt;
    if (is(Kind::SaveFile, "Save As"))
        return Outcome::Other;
    // Reached by any kind and title not listed above, such as a second OpenFile chooser.
    return std::nullopt;
}

QByteArray currentBase(std::mt19937 &rng)
{
    QByteArray b = image(rng() % 2 ? 10 : 9);
    for (int p = 1; p <= 64; ++p) {
        put(b, prgBlock(p), {0x32, 0, 0, 0});
        put(b, prgBlock(p) + 176, {0xE8, 0x03, 0, 0});
        // A braced list is evaluated left to right, so the five draws land in the same bytes when
        // a seed is replayed.
        put(b, prgBlock(p) + 180, {int(rng() % 9), int(rng() % 256), int(rng() % 8), int(rng() % 256), int(rng() % 8)});
    }
    // Sequences count from 0, programs from 1. The draw gives 0 to 64, so besides the 64 programs
    // filled above it can also name 0.
    for (int s = 0; s < 8; ++s)
        put(b, seqBlock(s) + 16, {int(rng() % 65), int(rng() % 65)});
    return b;
}

QByteArray olderBase(std::mt19937 &rng)
{
    QByteArray b = image(5 + int(rng() % 4), files_QTU_OLD_FILE_SIZE);
    for (int p = 1; p <= 64; ++p)
        put(b, oldPrgBlock(p) + 112, {int(rng() % 6), 0, 0, 0});
    return b;
}

// Holds the numbers both builders pass to image (5 to 10), their neighbours, and two values that
// need the high byte: 266 is stored as 0x0A 0x01, so reading only the low byte would mistake it
// for 10.
const int kKeys[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 266, 65535};

void mutate(QByteArray &b, std::mt19937 &rng)
{
    // Values 4 and 5 both reach default, so flipping is twice as likely as each other change.
    switch (rng() % 6) {
    case 0:   // cut
        // The + 1 lets the cut keep the whole file as well as nothing, and avoids a modulo by zero
        // when an earlier change left the array empty.
        b.truncate(int(rng() % (b.size() + 1)));
        break;
    case 1: {   // extend
        const int n = 1 + int(rng() % 64);
        for (int i = 0; i < n; ++i)
            b.append(char(rng() % 256));
        break;
    }
    case 2:   // another key
        // An earlier cut or clear may have left fewer than the two bytes the key takes.
        if (b.size() >= 2) {
            const int key = kKeys[rng() % std::size(kKeys)];
            b[0] = char(key & 0xFF);
            b[1] = char(key >> 8);
        }
        break;
    case 3:   // empty
        b.clear();
        break;
    default: {   // flip bytes anywhere
        const int n = 1 + int(rng() % 40);
        // The emptiness test guards the modulo below. n is an upper bound on the bytes changed, as
        // a position can be drawn twice or receive the value it had.
        for (int i = 0; i < n && !b.isEmpty(); ++i)
            b[int(rng() % b.size())] = char(rng() % 256);
        break;
    }
    }
}

} // namespace

class TestFileCommandsFuzz : public QObject {
    Q_OBJECT

private slots:
    void openMeetsAnyBytesSafely();
};

void TestFileCommandsFuzz::openMeetsAnyBytesSafely()
{
    quint32 seed = QRandomGenerator::system()->generate();
    // A value that is not a number makes toUInt return 0, so the run then uses seed 0.
    if (qEnvironmentVariableIsSet("TESSEL_FUZZ_SEED"))
        seed = quint32(qEnvironmentVariable("TESSEL_FUZZ_SEED").toUInt());
    // Printed before the first case, so the seed is known even if a case crashes the program.
    qInfo("fuzz seed %u (TESSEL_FUZZ_SEED=%u replays it)", seed, seed);
    std::mt19937 rng(seed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("fuzz.qtu");
    auto dialogs = std::make_shared<ScriptedDialogService>();
    setDialogService(dialogs);
    resetRecords();

    int refused = 0, loaded = 0;
    for (int n = 0; n < kCases; ++n) {
        QByteArray file = rng() % 2 ? currentBase(rng) : olderBase(rng);
        // Zero to two changes: about a third of the files skip mutate and differ from their base
        // at most by the key swap below.
        const int ops = int(rng() % 3);
        for (int i = 0; i < ops; ++i)
            mutate(file, rng);
        // Now and then the older layout's key on a current-size file, or the reverse.
        if (rng() % 8 == 0 && file.size() >= 2) {
            const int key = kKeys[rng() % std::size(kKeys)];
            file[0] = char(key & 0xFF);
            file[1] = char(key >> 8);
        }
        // Between resets, a loaded file stays as the starting state of the next cases. A failure
        // can therefore depend on earlier cases, and a replay has to run from the first one.
        if (n % 40 == 0)
            resetRecords();

        QVERIFY(writeFile(path, file));
        const files_Records before = files_snapshot();
        // Kept apart from the snapshot because sameButKey leaves the key out of its comparison.
        const ParamValue keyBefore = opts_Options.arrayValue[0];
        dialogs->clear();
        dialogs->queueAnswer(path);   // the save offered after a conversion is cancelled
        tessel_OpenQtuFile(fileCommands_headlessEditor());

        const auto calls = dialogs->calls();
        const QString where = QString("case %1, %2 bytes, seed %3").arg(n).arg(file.size()).arg(seed);
        // The chooser must come first; the loop below relies on this and starts at 1.
        QVERIFY2(!calls.empty() && calls[0].kind == Kind::OpenFile, qPrintable(where));
        bool failed = false;
        bool done = false;
        bool unknownKey = false;
        for (std::size_t i = 1; i < calls.size(); ++i) {
            unknownKey = unknownKey || isUnknownKey(calls[i]);
            const auto outcome = classify(calls[i]);
            // QVERIFY2 returns from the test on nullopt, so the dereferences below are reached
            // only with a value.
            QVERIFY2(outcome, qPrintable(where + ": unexpected box " + calls[i].title + ": " + calls[i].text));
            // One refusal anywhere among the boxes makes the whole open count as failed, whatever
            // else was shown.
            failed = failed || *outcome == Outcome::Refused;
            done = done || *outcome != Outcome::Other;
        }
        QVERIFY2(done, qPrintable(where + ": the open ended without a message"));

        const bool rightSize = file.size() == files_QTU_FILE_SIZE || file.size() == files_QTU_OLD_FILE_SIZE;
        // A file of neither length must be refused before its key is taken over.
        if (!rightSize)
            QVERIFY2(failed && opts_Options.arrayValue[0] == keyBefore, qPrintable(where));
        if (failed) {
            ++refused;
            QVERIFY2(sameButKey(files_snapshot(), before), qPrintable(where + ": a failed open changed the records"));
            if (unknownKey) {
                QVERIFY2(file.size() == files_QTU_FILE_SIZE && opts_Options.arrayValue[0] == keyBefore,
                         qPrintable(where));
            } else if (rightSize) {
                // A refused file of a valid length still leaves its key in the options, unless the
                // key was reported unknown. The quint8 casts keep bytes above 127 from turning
                // negative: 0xFF 0xFF gives 255 + 256 * 255 = 65535.
                const int key = quint8(file[0]) + 256 * quint8(file[1]);
                QVERIFY2(opts_Options.arrayValue[0] == ParamValue(key), qPrintable(where));
            }
        } else {
            ++loaded;
        }
    }
    qInfo("%d opened, %d refused", loaded, refused);
    setDialogService(nullptr);
}

QTEST_MAIN(TestFileCommandsFuzz)
#include "tst_filecommands_fuzz.moc"
