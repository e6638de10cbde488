// What a save puts into the autosaved curves file, judged by the file's text alone: the blocks
// this opening's results lack there, nothing taken out that another writer put in, torn copies
// of this opening's own blocks taken out, and a file of one's own set aside whole.

#include "charts/CurvesFilePlan.h"

#include <QTest>

#include <algorithm>

#include <unordered_map>

namespace {

using Act = tessel_CurvesFilePlan::Act;

// This opening: three results, written out by hand as the curves file holds them.
const std::string H = "TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING\n";
const std::string B0 = "\n0.0,0,0.05,R1 OK\n0.005,2,0.12,----\n";
const std::string B1 = "\n0.0,0,1.05,R2 OK\n0.005,2,1.12,----\n";
const std::string B2 = "\n0.0,0,2.05,R3 OK\n0.005,2,2.12,----\n0.01,6,2.35,----\n";
// Another writer's: a second copy of Tessel in kilogram-force centimetres, or an earlier opening.
const std::string Hk = "TIME [ sec ], ANGLE [ deg ] ,TORQUE [Kgfcm] ,PRINT STRING\n";
const std::string O1 = "\n0.0,1,9.5,X7 OK\n0.005,3,9.6,----\n";
const std::string O2 = "\n1e-05,-4,-0.5,X8 NOK, a comma\n";
// Results with no text: a rundown, and one stopped at once whose curve is the rundown's start.
const std::string Long = "\n0.0,0,0.05,\n0.005,2,0.12,----\n0.01,5,0.3,----\n";
const std::string Short = "\n0.0,0,0.05,\n0.005,2,0.12,----\n";

tessel_CurvesOfOpening ours()
{
    return {H, {B0, B1, B2}};
}

std::string cut(const std::string &s, std::size_t bytes)
{
    return s.substr(0, s.size() - bytes);
}

} // namespace

Q_DECLARE_METATYPE(tessel_CurvesFilePlan::Act)

class TestCurvesFilePlan : public QObject {
    Q_OBJECT

    // The plan for the row's file, with this opening's blocks, is the row's act and text.
    static void planIsAsTheRowSays(const tessel_CurvesOfOpening &opening)
    {
        QFETCH(QString, file);
        QFETCH(Act, act);
        QFETCH(QString, text);
        const tessel_CurvesFilePlan plan = tessel_planCurvesFile(file.toStdString(), opening);
        QCOMPARE(plan.act, act);
        QCOMPARE(QString::fromStdString(plan.text), text);
    }

private slots:
    void judgedByWhatTheFileHolds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Act>("act");
        QTest::addColumn<QString>("text");   // Append: what goes on; Replace: the new file
        auto row = [](const char *name, const std::string &file, Act act, const std::string &text) {
            QTest::newRow(name) << QString::fromStdString(file) << act << QString::fromStdString(text);
        };
        const std::string all = H + B0 + B1 + B2;

        // As this opening left it.
        row("no file yet (empty)", "", Act::Append, all);
        row("every result there", all, Act::Nothing, "");
        row("the newest lacking", H + B0 + B1, Act::Append, B2);
        row("a header alone (switched on, then a failed append)", H, Act::Append, B0 + B1 + B2);

        // Changed by hand or by the autosave after a deletion: nothing but this opening's own.
        row("deleted, then made again by two autosaves", B1 + B2, Act::Replace, all);
        row("cut shorter by a few bytes", cut(all, 3), Act::Replace, all);
        // Cut at a line end, its rows whole: it may be another writer's shorter block, and stays.
        row("cut shorter at a line end", cut(all, 17), Act::Append, B2);
        row("cut shorter at a line end, left open", cut(all, 18), Act::Replace, all);
        row("cut shorter before the next autosave", cut(H + B0 + B1, 20) + B2, Act::Replace, all);
        row("a failed append not cut back inside a row, then the next", H + B0 + cut(B1, 21) + B2, Act::Replace, all);
        row("a failed append not cut back at a row's end, then the next", H + B0 + cut(B1, 19) + B2, Act::Append, B1);
        row("a header cut short", cut(H, 30), Act::Replace, all);
        // A header cut short, wherever, then the autosave's next blocks: a tear, not a file of
        // one's own.
        row("a header cut to its first character, then a block", H.substr(0, 1) + B1, Act::Replace, all);
        row("a header cut inside its words, then a block", H.substr(0, 20) + B1, Act::Replace, all);
        row("a header cut before its last character, then a block", cut(H, 2) + B1 + B2, Act::Replace, all);
        row("a header cut, then a block, in a shared file", Hk + O1 + H.substr(0, 20) + B1, Act::Replace,
            Hk + O1 + H + B1 + B0 + B2);
        row("another writer's header cut, over its block", H + B0 + B1 + B2 + Hk.substr(0, 20) + O1, Act::Nothing, "");
        row("the blocks in another order", H + B1 + B0 + B2, Act::Replace, all);

        // Shared with other writers: what they put in stays, as it stands.
        row("another copy's blocks between", H + B0 + Hk + O1 + B1 + O2, Act::Append, B2);
        row("another copy's file, none of ours", Hk + O1, Act::Append, all);
        row("an earlier opening's blocks in the same unit", H + O1, Act::Append, all);
        row("a longer file copied over it in place", H + O1 + O2 + H + B0, Act::Append, B1 + B2);
        row("every result there, and another's", Hk + O1 + all + O2, Act::Nothing, "");
        row("one of ours twice (appended twice by hand)", H + B0 + B0 + B1, Act::Append, B2);
        row("another writer's last line cut short", H + B0 + B1 + cut(O1, 5), Act::Append, "\n" + B2);
        row("a torn block of ours among another's", H + B0 + cut(B1, 22) + O1, Act::Replace,
            H + B0 + O1 + B1 + B2);
        row("a torn block of ours at the end of a shared file", Hk + O1 + H + B0 + cut(B1, 4), Act::Replace,
            Hk + O1 + H + B0 + B1 + B2);

        // Tears: a curves file stays one, whatever a tear left; only this opening's torn pieces go.
        row("a row cut inside a number, then the next autosave", Hk + O1 + H + B0 + cut(B1, 8) + B2, Act::Replace,
            Hk + O1 + H + B0 + B2 + B1);
        row("a row cut after its third comma, then the next autosave", Hk + O1 + H + B0 + cut(B1, 5) + B2,
            Act::Replace, Hk + O1 + H + B0 + B2 + B1);
        row("a row cut after its third comma, ours alone", H + B0 + cut(B1, 5) + B2, Act::Replace, all);
        row("a torn append that left its first line feed alone", H + B0 + "\n", Act::Append, B1.substr(1) + B2);
        // A torn piece, then with no empty line a row another writer appended: the piece goes, the
        // other writer's block stays whole.
        row("a torn piece, then another's block with no empty line", H + B0 + cut(B1, 8) + O1, Act::Replace,
            H + B0 + O1 + B1 + B2);

        // A line's end makes no block another's: the last row left open is ours whole.
        row("alone, the last row left open", cut(all, 1), Act::Append, "\n");
        row("alone, the last row left open, one lacking", cut(H + B0 + B1, 1), Act::Append, "\n" + B2);
        row("shared, the last row left open", cut(Hk + O1 + all, 1), Act::Append, "\n");
        row("the header alone, left open", cut(H, 1), Act::Append, "\n" + B0 + B1 + B2);

        // The judging's edges.
        row("a header of ours twice, nothing lacking", H + B0 + H + B1 + B2, Act::Nothing, "");
        row("a torn piece of ours in a shared file that lacks nothing else", Hk + O1 + H + B0 + B1 + B2 + cut(B2, 10),
            Act::Replace, Hk + O1 + H + B0 + B1 + B2);
        row("another writer's header kept by a rewrite", Hk + H + B0 + cut(B1, 3), Act::Replace,
            Hk + H + B0 + B1 + B2);
        row("another writer's cut last line ended by a rewrite", H + B0 + cut(B1, 22) + O1 + cut(O2, 3), Act::Replace,
            H + B0 + O1 + cut(O2, 3) + "\n" + B1 + B2);

        // A file of one's own: kept whole elsewhere.
        row("a file of other lines", "my notes\nline two\n", Act::SetAside, "");
        row("a line of one's own among the blocks", H + B0 + "total: 3\n" + B1, Act::SetAside, "");
        row("edited in a spreadsheet: quoted", "\"TIME [ sec ]\",\"ANGLE [ deg ] \"\n", Act::SetAside, "");
        row("edited in a spreadsheet: line ends", H.substr(0, H.size() - 1) + "\r\n\r\n0.0,0,0.05,R1 OK\r\n",
            Act::SetAside, "");
        // Rows and headers alone make a curves file, however they were edited: kept as they are.
        row("edited in a spreadsheet: no empty lines", H + "0,0,0.05,R1 OK\n0.005,2,0.12,----\n", Act::Append,
            H + B0 + B1 + B2);
        row("a row of dashes first in its block", H + "\n0.005,2,0.12,----\n", Act::Append, H + B0 + B1 + B2);
        row("a last line of one's own cut short", H + B0 + "\nnot a row", Act::SetAside, "");
        row("no line end at all", "xxxxxxxx", Act::SetAside, "");
    }
    void judgedByWhatTheFileHolds() { planIsAsTheRowSays(ours()); }

    // This opening's blocks are known by their text, whatever the print string holds: "----", an
    // empty text, commas and quotes.
    void blocksKnownWhateverTheirText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Act>("act");
        QTest::addColumn<QString>("text");
        const std::string E0 = "\n0.0,0,0.05,----\n0.005,2,0.12,----\n";
        const std::string E1 = "\n0.0,0,1.05,\n0.005,2,1.12,----\n";
        const std::string E2 = "\n0.0,0,2.05,\"A, \"\"B\"\"\",C  D\n0.005,2,2.12,----\n";
        const auto row = [](const char *name, const std::string &file, Act act, const std::string &text) {
            QTest::newRow(name) << QString::fromStdString(file) << act << QString::fromStdString(text);
        };
        row("every result there", H + E0 + E1 + E2, Act::Nothing, "");
        row("the newest lacking", H + E0 + E1, Act::Append, E2);
        row("another copy's blocks between", H + E0 + Hk + O1 + E1 + O2, Act::Append, E2);
        row("cut inside the text of the newest", H + E0 + E1 + cut(E2, 20), Act::Replace, H + E0 + E1 + E2);
        row("made again after a deletion", E1 + E2, Act::Replace, H + E0 + E1 + E2);
    }
    void blocksKnownWhateverTheirText()
    {
        planIsAsTheRowSays({H,
                            {"\n0.0,0,0.05,----\n0.005,2,0.12,----\n", "\n0.0,0,1.05,\n0.005,2,1.12,----\n",
                             "\n0.0,0,2.05,\"A, \"\"B\"\"\",C  D\n0.005,2,2.12,----\n"}});
    }

    // Another writer's whole block is never taken for a torn copy of one of ours: not when its
    // first row is one of ours (results with no print string start from the same sample), nor
    // when its rows are the start of one of ours, wherever it stands.
    void anotherWritersWholeBlockStays_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Act>("act");
        QTest::addColumn<QString>("text");
        const std::string E0 = "\n0.0,0,0.05,\n0.005,2,0.12,----\n0.01,5,0.3,----\n";
        const std::string E1 = "\n0.0,0,0.05,\n0.005,2,0.22,----\n0.01,5,0.4,----\n";
        const std::string theirSameFirst = "\n0.0,0,0.05,\n0.005,3,9.0,----\n0.01,7,9.5,----\n";
        const std::string theirShorter = "\n0.0,0,0.05,\n0.005,2,0.12,----\n";
        const auto row = [](const char *name, const std::string &file, Act act, const std::string &text) {
            QTest::newRow(name) << QString::fromStdString(file) << act << QString::fromStdString(text);
        };
        row("the same first row, between ours", H + E0 + theirSameFirst + E1, Act::Nothing, "");
        row("the same first row, ours lacking", Hk + theirSameFirst, Act::Append, H + E0 + E1);
        row("the start of one of ours, between ours", H + E0 + theirShorter + E1, Act::Nothing, "");
        row("the start of one of ours, last", H + E0 + E1 + theirShorter, Act::Nothing, "");
        row("the start of one of ours, one of ours torn after it", H + E0 + theirShorter + cut(E1, 3), Act::Replace,
            H + E0 + theirShorter + E1);
    }
    void anotherWritersWholeBlockStays()
    {
        planIsAsTheRowSays({H,
                            {"\n0.0,0,0.05,\n0.005,2,0.12,----\n0.01,5,0.3,----\n",
                             "\n0.0,0,0.05,\n0.005,2,0.22,----\n0.01,5,0.4,----\n"}});
    }

    // A whole block of another writer's that is the start of one of ours (its first row cut where
    // ours goes on, its text empty or the start of ours) ends in its line feed, and what follows it
    // is a row going on its block, an empty line or the file's end: it stays, wherever it stands.
    void aWholeBlockThatStartsLikeOursStays_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Act>("act");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *name, const std::string &file, Act act, const std::string &text) {
            QTest::newRow(name) << QString::fromStdString(file) << act << QString::fromStdString(text);
        };
        const std::string noText = "\n0.0,0,0.05,\n0.005,3,9.0,----\n";
        const std::string startOfText = "\n0.0,0,1.05,R2\n0.005,2,7.0,----\n";
        const std::string oneRow = "\n0.0,0,0.05,R1\n";
        const std::string all = H + B0 + B1 + B2;
        row("no text, after ours", all + noText, Act::Nothing, "");
        row("no text, between ours", H + B0 + noText + B1 + B2, Act::Nothing, "");
        row("no text, ours lacking after it", H + B0 + noText + B1, Act::Append, B2);
        row("its text the start of ours", H + B0 + startOfText + B1 + B2, Act::Nothing, "");
        row("its text the start of ours, ours lacking", H + B0 + startOfText, Act::Append, B1 + B2);
        row("one row, at the file's end", all + oneRow, Act::Nothing, "");
        row("one row, between ours", H + B0 + oneRow + B1 + B2, Act::Nothing, "");
        // A tear of ours shows only so: cut inside a row, at the file's end or with a block's first
        // row right after it.
        row("cut inside a row, at the file's end", all + cut(oneRow, 1), Act::Replace, all);
        row("cut inside a row, another's block right after", H + B0 + "\n0.0,0,1.05,R2" + O1 + B2, Act::Replace,
            H + B0 + O1 + B2 + B1);
    }
    void aWholeBlockThatStartsLikeOursStays() { planIsAsTheRowSays(ours()); }

    // Results with no text start alike; one whose curve is the start of another's (a rundown
    // stopped at once) is found only where it stands whole, never in the longer one's place.
    void aLookAlikeResultIsFoundWhereItStandsWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Act>("act");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *name, const std::string &file, Act act, const std::string &text) {
            QTest::newRow(name) << QString::fromStdString(file) << act << QString::fromStdString(text);
        };
        row("both there, the longer first", H + Long + Short, Act::Nothing, "");
        row("both there, shared", Hk + O1 + H + Long + O1 + Short, Act::Nothing, "");
        row("the longer alone, shared", Hk + O1 + H + Long, Act::Append, Short);
        row("the shorter alone, shared", Hk + O1 + H + Short, Act::Append, H + Long);
        row("the longer twice, shared", Hk + O1 + H + Long + Long, Act::Append, Short);
        row("the longer alone", H + Long, Act::Append, Short);
    }
    void aLookAlikeResultIsFoundWhereItStandsWhole()
    {
        planIsAsTheRowSays({H, {Long, Short}});
        // The shorter first: the file may be written anew in that order, but each stands once.
        QFETCH(QString, file);
        const tessel_CurvesFilePlan plan = tessel_planCurvesFile(file.toStdString(), {H, {Short, Long}});
        const std::string after = plan.act == Act::Replace ? plan.text : file.toStdString() + plan.text;
        std::size_t longs = 0;
        for (std::size_t at = after.find(Long); at != std::string::npos; at = after.find(Long, at + 1))
            ++longs;
        // The longer stands once, or twice where another writer's copy stood already.
        QCOMPARE(longs, file.toStdString().find(Long + Long) != std::string::npos ? 2u : 1u);
        QCOMPARE(tessel_planCurvesFile(after, {H, {Short, Long}}).act, Act::Nothing);
    }

    // The file's edges: a byte-order mark before it (kept when it is written anew), a last line
    // that ends in a lone carriage return, two tears of ours one after the other. Carried out, the
    // plan leaves nothing to do: one save mends it. (Bytes, not texts: a text would lose the mark.)
    void theFilesEdges_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Act>("act");
        QTest::addColumn<QByteArray>("text");
        const auto row = [](const char *name, const std::string &file, Act act, const std::string &text) {
            QTest::newRow(name) << QByteArray::fromStdString(file) << act << QByteArray::fromStdString(text);
        };
        const std::string bom = "\xEF\xBB\xBF";
        const std::string all = H + B0 + B1 + B2;
        row("a byte-order mark, nothing lacking", bom + all, Act::Nothing, "");
        row("a byte-order mark, the newest lacking", bom + H + B0 + B1, Act::Append, B2);
        row("a byte-order mark, cut short", bom + cut(all, 3), Act::Replace, bom + all);
        row("a byte-order mark, shared, torn", bom + Hk + O1 + H + B0 + cut(B1, 3), Act::Replace,
            bom + Hk + O1 + H + B0 + B1 + B2);
        row("a lone carriage return at the end", cut(all, 1) + "\r", Act::Append, "\n");
        row("a lone carriage return at the end, shared", Hk + O1 + cut(H + B0 + B1, 1) + "\r", Act::Append, "\n" + B2);
        row("two tears one after the other, then another's block", H + B0 + cut(B1, 22) + cut(B2, 40) + O1,
            Act::Replace, H + B0 + O1 + B1 + B2);
        row("two tears one after the other at the file's end", Hk + O1 + H + B0 + cut(B1, 22) + cut(B2, 40),
            Act::Replace, Hk + O1 + H + B0 + B1 + B2);
    }
    void theFilesEdges()
    {
        QFETCH(QByteArray, file);
        QFETCH(Act, act);
        QFETCH(QByteArray, text);
        const tessel_CurvesFilePlan plan = tessel_planCurvesFile(file.toStdString(), ours());
        QCOMPARE(plan.act, act);
        QCOMPARE(QByteArray::fromStdString(plan.text), text);
        const std::string after = act == Act::Replace ? text.toStdString() : file.toStdString() + text.toStdString();
        QCOMPARE(tessel_planCurvesFile(after, ours()).act, Act::Nothing);
    }

    // A long shift's curves file, shared with another copy whose blocks start from the same first
    // row as ours (no print strings), with a torn copy of one of ours at its end and two of ours
    // lacking: the save keeps every block of the other copy's whole, takes the torn piece out and
    // puts in the two, so that each of ours stands in the file once.
    void aLongSharedShiftKeepsEveryBlockOnce()
    {
        constexpr int kResults = 10000;
        const auto blockOf = [](int r, double scale) {
            std::string text = "\n0.0,0,0.05,\n";
            for (int i = 1; i < 5; ++i)
                text += std::to_string(i) + ".0," + std::to_string(i * 7) + "," + std::to_string(r * scale + i) + ",----\n";
            return text;
        };
        tessel_CurvesOfOpening mine{H, {}};
        for (int r = 0; r < kResults; ++r)
            mine.blocks.push_back(blockOf(r, 1.0));
        std::string file = H;
        std::string theirs;
        for (int r = 0; r < kResults; ++r) {
            if (r != 17 && r != kResults - 1)
                file += mine.blocks[std::size_t(r)];
            if (r % 1000 == 999) {
                file += blockOf(r, -1.0);
                theirs += blockOf(r, -1.0);
            }
        }
        file += cut(mine.blocks[17], 6);
        const tessel_CurvesFilePlan plan = tessel_planCurvesFile(file, mine);
        QCOMPARE(plan.act, Act::Replace);
        const std::string &after = plan.text;
        // The file's blocks, each an empty line and its rows, counted by their text.
        std::unordered_map<std::string, int> blocks;
        for (std::size_t at = after.find("\n\n"); at != std::string::npos;) {
            const std::size_t next = after.find("\n\n", at + 1);
            ++blocks[after.substr(at + 1, next == std::string::npos ? std::string::npos : next - at)];
            at = next;
        }
        for (int r = 0; r < kResults; ++r)
            QVERIFY2(blocks[mine.blocks[std::size_t(r)]] == 1, mine.blocks[std::size_t(r)].c_str());
        for (int r = 999; r < kResults; r += 1000)
            QCOMPARE(blocks[blockOf(r, -1.0)], 1);
        QCOMPARE(blocks.size(), std::size_t(kResults + kResults / 1000));
        QVERIFY(after.ends_with(mine.blocks[17] + mine.blocks[kResults - 1]));
        QCOMPARE(tessel_planCurvesFile(after, mine).act, Act::Nothing);
    }

    // A long shift with no print strings whose curves come in many lengths, each the start of the
    // longer ones (the same rundown stopped sooner or later), shared with another copy's blocks of
    // the same kind: the save puts in exactly the three lacking, and the file then lacks nothing.
    void aLongShiftOfManyLengthsGetsWhatItLacksOnly()
    {
        constexpr int kResults = 10000;
        const auto blockOf = [](int rows, int angleStep) {
            std::string text = "\n0.0,0,0.05,\n";
            for (int i = 1; i < rows; ++i)
                text += std::to_string(i) + ".0," + std::to_string(i * angleStep) + ",0.5,----\n";
            return text;
        };
        tessel_CurvesOfOpening mine{H, {}};
        for (int r = 0; r < kResults; ++r)
            mine.blocks.push_back(blockOf((r * 37) % 100 + 1, 7));
        const std::vector<int> lacking{0, kResults / 2, kResults - 1};
        std::string file = H;
        for (int r = 0; r < kResults; ++r) {
            if (std::find(lacking.begin(), lacking.end(), r) == lacking.end())
                file += mine.blocks[std::size_t(r)];
            if (r % 500 == 0)
                file += blockOf(r / 500 % 100 + 2, 3);   // another copy's
        }
        const tessel_CurvesFilePlan plan = tessel_planCurvesFile(file, mine);
        QCOMPARE(plan.act, Act::Append);
        std::string expected;
        for (const int r : lacking)
            expected += mine.blocks[std::size_t(r)];
        QVERIFY(plan.text == expected);
        QCOMPARE(tessel_planCurvesFile(file + plan.text, mine).act, Act::Nothing);
    }

    // Whatever the file held, once the plan is carried out it holds every block of this opening
    // and everything another writer put in, and judging it again finds nothing to do.
    void aPlanCarriedOutLeavesNothingLacking_data()
    {
        QTest::addColumn<QString>("file");
        for (const std::string &file : {std::string(), H + B0, B2, cut(H + B0 + B1, 7), Hk + O1, H + B0 + cut(B1, 22) + O1,
                                        H + B0 + B1 + cut(O1, 5), H + O2 + B1,
                                        H + B0 + cut(B1, 22) + cut(B2, 40) + O1})
            QTest::newRow(QString::fromStdString(file.substr(0, 40)).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData())
                << QString::fromStdString(file);
    }
    void aPlanCarriedOutLeavesNothingLacking()
    {
        QFETCH(QString, file);
        std::string text = file.toStdString();
        const tessel_CurvesFilePlan plan = tessel_planCurvesFile(text, ours());
        if (plan.act == Act::Append)
            text += plan.text;
        else if (plan.act == Act::Replace)
            text = plan.text;
        for (const std::string &theirs : {O1, O2})
            if (file.toStdString().find(theirs.substr(1, theirs.size() - 2)) != std::string::npos)
                QVERIFY2(text.find(theirs) != std::string::npos, text.c_str());
        for (const std::string &block : ours().blocks)
            QVERIFY2(text.find(block) != std::string::npos, text.c_str());
        const tessel_CurvesFilePlan again = tessel_planCurvesFile(text, ours());
        QCOMPARE(again.act, Act::Nothing);
    }
};

QTEST_GUILESS_MAIN(TestCurvesFilePlan)
#include "tst_curvesfileplan.moc"
