// The settings record: its defaults, where each setting sits, and the one record of the program.

#include "settings/Opts.h"
#include "settings/OptsDict.h"

#include <QTest>

class TstOptsRecord : public QObject {
    Q_OBJECT
private slots:
    void newRecordHoldsTheDefaults();
    void settingsSitOneSlotPastTheirIndex();
    void theProgramsRecordStartsAtTheDefaults();
};

namespace {

QStringList shownSlots(const opts_ArrayValue &values)
{
    QStringList out;
    for (const ParamValue &v : values)
        out << (v.isText() ? '"' + v.text() + '"' : v.text() + (v.isReal() ? "r" : ""));
    return out;
}

const QStringList kDefaults{"8", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                            "0", "0", "1", "1", "\"DRIVON WORKSTATION\"", "0", "1", "0", "0", "0"};

} // namespace

void TstOptsRecord::newRecordHoldsTheDefaults()
{
    const opts_OptsData record;
    QCOMPARE(int(record.arrayValue.size()), 21);
    QCOMPARE(shownSlots(record.arrayValue), kDefaults);
    // Whole numbers, not doubles: the codecs write them as integers.
    for (int slot = 0; slot < OPTS_ARRAY_SIZE; ++slot)
        QVERIFY(slot == 15 ? record.arrayValue[slot].isText() : record.arrayValue[slot].isInt());
}

void TstOptsRecord::settingsSitOneSlotPastTheirIndex()
{
    QCOMPARE(opts_slotOf(optsdict_SelectLangDict), 1);
    QCOMPARE(opts_slotOf(optsdict_StationNameDict), 15);
    QCOMPARE(opts_slotOf(optsdict_UnnitSelDict), 18);
    QCOMPARE(opts_slotOf(optsdict_TTMDict), 20);
    for (int i = 0; i < optsdict_DictionariesIndex; ++i)
        QCOMPARE(opts_slotOf(*optsdict_Dictionaries[i]), i + 1);

    // The defaults of the option settings are the codes of their descriptors' defaults, except
    // where the record and the field deliberately differ (the station name).
    const opts_OptsData record;
    for (const ParamDesc *d : optsdict_Dictionaries) {
        if (d->wdgContent != QStringLiteral("Values"))
            continue;
        const int code = int(record.arrayValue[opts_slotOf(*d)].toInt());
        QCOMPARE(d->opts->at(code), d->default_->text());
    }
}

void TstOptsRecord::theProgramsRecordStartsAtTheDefaults()
{
    QCOMPARE(shownSlots(opts_Options.arrayValue), kDefaults);
}

QTEST_GUILESS_MAIN(TstOptsRecord)
#include "tst_opts_record.moc"
