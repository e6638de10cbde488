// The combination rules on the stored codes of program selection, sequence selection, barcode
// mode, socket selector and screw mode, as the download and the file opening apply them.

#include "settings/Opts.h"
#include "settings/OptsDict.h"

#include <QTest>

// Qt Test stores the data columns as QVariant, so the type must be declared before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(ParamValue)

class TstOptsRules : public QObject {
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void resetTouchesOnlyTheFiveModes();
    void everyCombinationIsValidAfterTheReset();
};

namespace {

// Builds a record from the defaults and replaces only the five mode slots, so the remaining
// settings cannot differ between rows.
opts_OptsData record(const ParamValue &prg, const ParamValue &seq, const ParamValue &barcode,
                     const ParamValue &socket, const ParamValue &screw)
{
    opts_OptsData r;
    // These are slots, each one past the setting's index in the descriptors: program selection has
    // index 5 and sits in slot 6, screw mode has index 18 and sits in slot 19.
    r.arrayValue[6] = prg;
    r.arrayValue[7] = seq;
    r.arrayValue[9] = barcode;
    r.arrayValue[10] = socket;
    r.arrayValue[19] = screw;
    return r;
}

} // namespace

void TstOptsRules::check_data()
{
    QTest::addColumn<ParamValue>("prg");
    QTest::addColumn<ParamValue>("seq");
    QTest::addColumn<ParamValue>("barcode");
    QTest::addColumn<ParamValue>("socket");
    QTest::addColumn<ParamValue>("screw");
    QTest::addColumn<bool>("valid");
    using V = ParamValue;

    QTest::newRow("defaults") << V(0) << V(0) << V(0) << V(0) << V(0) << true;
    QTest::newRow("both selections off, sequence mode") << V(0) << V(0) << V(0) << V(0) << V(1) << true;
    QTest::newRow("socket-selector program, program mode") << V(3) << V(0) << V(0) << V(0) << V(0) << true;
    // Code 3 selects a program, which needs screw mode 0. The same selection passes in the row
    // before and fails here only because the mode is 1.
    QTest::newRow("socket-selector program, sequence mode") << V(3) << V(0) << V(0) << V(0) << V(1) << false;
    // Program and sequence selection exclude each other. This row and the next show that neither
    // screw mode makes the pair valid.
    QTest::newRow("program needs no sequence selection") << V(1) << V(2) << V(0) << V(0) << V(0) << false;
    QTest::newRow("sequence needs no program selection") << V(1) << V(2) << V(0) << V(0) << V(1) << false;
    QTest::newRow("sequence over TCP, sequence mode") << V(0) << V(2) << V(0) << V(0) << V(1) << true;
    QTest::newRow("sequence selected, program mode") << V(0) << V(2) << V(0) << V(0) << V(0) << false;
    // Barcode mode 2 picks the program, so program selection must be 4, the barcode entry. With 1
    // in its place the next row fails.
    QTest::newRow("barcode picks program") << V(4) << V(0) << V(2) << V(0) << V(0) << true;
    QTest::newRow("barcode picks program, program from I/O") << V(1) << V(0) << V(2) << V(0) << V(0) << false;
    QTest::newRow("SN and program, no selection") << V(0) << V(0) << V(4) << V(0) << V(0) << false;
    QTest::newRow("barcode picks sequence") << V(0) << V(4) << V(5) << V(0) << V(1) << true;
    QTest::newRow("barcode picks sequence, program mode") << V(0) << V(4) << V(5) << V(0) << V(0) << false;
    QTest::newRow("barcode picks sequence, nothing selected") << V(0) << V(0) << V(3) << V(0) << V(1) << false;
    // Barcode mode 1 only reads a serial number and leaves the selections free, as this row and
    // the next show.
    QTest::newRow("serial only, program selected") << V(2) << V(0) << V(1) << V(0) << V(0) << true;
    QTest::newRow("serial only, sequence selected") << V(0) << V(1) << V(1) << V(0) << V(1) << true;
    QTest::newRow("socket on program, sequence mode") << V(0) << V(0) << V(0) << V(1) << V(1) << true;
    // Socket code 2 needs screw mode 1, while code 1 passes in sequence mode with nothing
    // selected.
    QTest::newRow("socket on sequence, program mode") << V(0) << V(0) << V(0) << V(2) << V(0) << false;
    QTest::newRow("socket on sequence, sequence mode") << V(0) << V(3) << V(0) << V(2) << V(1) << true;

    // Codes outside the lists: a selection counts as selected, a mode matches no rule.
    QTest::newRow("program code 7, program mode") << V(7) << V(0) << V(0) << V(0) << V(0) << true;
    // Code 7 is past the list but not 0, so it counts as a selected program and conflicts with
    // sequence mode.
    QTest::newRow("program code 7, sequence mode") << V(7) << V(0) << V(0) << V(0) << V(1) << false;
    QTest::newRow("sequence code -1, program mode") << V(0) << V(-1) << V(0) << V(0) << V(0) << false;
    QTest::newRow("barcode code 9") << V(0) << V(0) << V(9) << V(0) << V(0) << true;
    QTest::newRow("socket code 3") << V(0) << V(0) << V(0) << V(3) << V(0) << true;
    QTest::newRow("screw mode 5, nothing selected") << V(0) << V(0) << V(0) << V(0) << V(5) << true;
    // Mode 5 is neither program nor sequence mode. It passes while nothing depends on the mode and
    // fails once a program is selected.
    QTest::newRow("screw mode 5, program selected") << V(1) << V(0) << V(0) << V(0) << V(5) << false;
    QTest::newRow("screw mode 5, socket on sequence") << V(0) << V(0) << V(0) << V(2) << V(5) << false;
    // Text counts as a selection too, so it fails in sequence mode just as a program code does.
    QTest::newRow("text in the program slot") << V("x") << V(0) << V(0) << V(0) << V(1) << false;
    QTest::newRow("text in the program slot, program mode") << V("0") << V(0) << V(0) << V(0) << V(0) << true;
    QTest::newRow("whole double is its code") << V(4.0) << V(0) << V(2) << V(0) << V(0) << true;
    // 4.5 is a selection but not code 4, which barcode mode 2 asks for; 4.0 in the row before is
    // equal to it.
    QTest::newRow("fractional double is no code") << V(4.5) << V(0) << V(2) << V(0) << V(0) << false;
}

void TstOptsRules::check()
{
    QFETCH(ParamValue, prg);
    QFETCH(ParamValue, seq);
    QFETCH(ParamValue, barcode);
    QFETCH(ParamValue, socket);
    QFETCH(ParamValue, screw);
    QFETCH(bool, valid);

    const opts_OptsData r = record(prg, seq, barcode, socket, screw);
    // The check must only read, so the slots are compared with this copy afterwards.
    const opts_ArrayValue before = r.arrayValue;
    QCOMPARE(r.Check_RemoteSeq_RemotePrg_VELX_BarcodeMode(), valid);
    QVERIFY(r.arrayValue == before);
}

void TstOptsRules::resetTouchesOnlyTheFiveModes()
{
    opts_OptsData r = record(ParamValue(4), ParamValue(4), ParamValue(5), ParamValue(2), ParamValue(1));
    // Each of these fifteen slots gets its own number, such as 108 in slot 8, so a reset that
    // writes to a wrong slot shows up. Slot 15 holds text and is set apart.
    for (int slot : {0, 1, 2, 3, 4, 5, 8, 11, 12, 13, 14, 16, 17, 18, 20})
        r.arrayValue[slot] = ParamValue(100 + slot);
    r.arrayValue[15] = ParamValue(QString::fromLatin1("LINE 4\0\0", 8));
    // Copied after the fill and before the reset, so the five zeros below are the only differences
    // allowed.
    opts_ArrayValue expected = r.arrayValue;
    for (int slot : {6, 7, 9, 10, 19})
        expected[slot] = ParamValue(0);

    r.TurnOff_RemoteSeq_RemotePrg_VELX_BarCodeMode();
    QVERIFY(r.arrayValue == expected);
    QVERIFY(r.Check_RemoteSeq_RemotePrg_VELX_BarcodeMode());
}

void TstOptsRules::everyCombinationIsValidAfterTheReset()
{
    // Whatever arrives from a controller or a file, including codes past the lists.
    for (int prg = -1; prg <= 5; ++prg)
        for (int seq = -1; seq <= 5; ++seq)
            for (int barcode = -1; barcode <= 6; ++barcode)
                for (int socket = -1; socket <= 3; ++socket)
                    for (int screw = -1; screw <= 2; ++screw) {
                        // Each range runs from one below the first code to one past the last,
                        // which makes 7 * 7 * 8 * 5 * 4 = 7840 records.
                        opts_OptsData r = record(ParamValue(prg), ParamValue(seq), ParamValue(barcode),
                                                 ParamValue(socket), ParamValue(screw));
                        r.TurnOff_RemoteSeq_RemotePrg_VELX_BarCodeMode();
                        QVERIFY(r.Check_RemoteSeq_RemotePrg_VELX_BarcodeMode());
                    }
}

QTEST_GUILESS_MAIN(TstOptsRules)
#include "tst_opts_rules.moc"
