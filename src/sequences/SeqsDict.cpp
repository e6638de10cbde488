/*
 * Defines what the sequence editor's fields look like and accept, in two stages. At load, the
 * builder functions supply the common keys of each step family, and the chooser, barcode entry and
 * captions are set up. Before an editor is built, seqsdict_InitModule changes those same records
 * in place, giving them fresh variables and the keys that depend on the step number. Keys it does
 * not touch, such as the link time limits, keep their load values.
 */
#include "sequences/SeqsDict.h"

#include "sequences/SeqsPrgsDict.h"
#include "sequences/SeqsTimesDict.h"
#include "sequences/SeqsTrsDict.h"

namespace {

ParamDesc captioned()
{
    ParamDesc d;
    d.bgLabel = QString::fromLatin1(seqsdict_LabelBg);
    d.fgLabel = QString::fromLatin1(seqsdict_LabelFg);
    return d;
}

ParamDesc caption(const char *text)
{
    ParamDesc d = captioned();
    d.labelTxt = QString::fromLatin1(text);
    d.withLabel = true;
    d.onlyLabel = true;
    d.padYLabel = 0;
    return d;
}

} // namespace

ParamDesc seqsdict_programStepDesc()
{
    ParamDesc d = captioned();
    d.labelTxt = QStringLiteral("Program");
    d.withLabel = true;
    d.wdgType = QStringLiteral("Entry");
    d.wdgContent = QStringLiteral("Int");
    d.borderWidthWdg = 2;
    d.padYWdg = 2;
    d.padYLabel = 2;
    // These limits hold only until seqsdict_InitModule, which lowers the minimum to 0.
    d.maxVal = ParamValue(64);
    d.minVal = ParamValue(1);
    d.default_ = ParamValue(1);
    return d;
}

ParamDesc seqsdict_linkKindStepDesc()
{
    ParamDesc d = captioned();
    d.labelTxt = QStringLiteral("Transition");
    d.withLabel = true;
    d.wdgType = QStringLiteral("SelectH");
    d.wdgContent = QStringLiteral("Values");
    d.borderWidthWdg = 2;
    d.padYWdg = 2;
    d.padYLabel = 2;
    d.default_ = ParamValue("Time");
    // The order is part of the data: Seqs.cpp takes an option's position as the link code, so
    // Time, Ok and Auto must stay at 0, 1 and 2 to match the seqs_LINK_ constants. Each call makes
    // a list of its own.
    d.opts = std::make_shared<QStringList>(
        QStringList{QStringLiteral("Time"), QStringLiteral("Ok"), QStringLiteral("Auto")});
    return d;
}

ParamDesc seqsdict_linkTimeStepDesc()
{
    ParamDesc d = captioned();
    d.withLabel = false;
    d.wdgType = QStringLiteral("Entry");
    d.wdgContent = QStringLiteral("Float");
    d.widthWdg = 10;
    d.borderWidthWdg = 2;
    d.padYWdg = 2;
    // Limits and default are in seconds as shown, while records hold tenths: with the multiplier
    // 10, 0.3 to 10.0 corresponds to 3 to 100.
    d.maxVal = ParamValue(10.0);
    d.minVal = ParamValue(0.3);
    d.default_ = ParamValue(0.3);
    d.decVals = 1;
    d.multiplier = ParamValue(10);
    return d;
}

// Defined ahead of the descriptors that copy them, because objects in one source file are
// initialised in order of definition.
TkVarPtr seqsdict_CurrentSeqsUpdVar;
TkVarPtr seqsdict_BarcodeEntryUpdVar;

ParamDesc seqsdict_ChooseSeqDict = caption("Choose Sequence");

ParamDesc seqsdict_CurrentSeqsDict = [] {
    ParamDesc d = captioned();
    d.withLabel = false;
    d.wdgType = QStringLiteral("SelectH");
    d.wdgContent = QStringLiteral("Values");
    // A letter's position is the index of its record in seqs_Sequences, "C" being 2, so the list
    // needs seqs_SeqsNum letters in record order.
    d.opts = std::make_shared<QStringList>(
        QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                    QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F"),
                    QStringLiteral("G"), QStringLiteral("H")});
    d.default_ = ParamValue("A");
    d.widthWdg = 15;
    d.btnsBg = QString::fromLatin1(seqsdict_LabelBg);
    d.updateVar = seqsdict_CurrentSeqsUpdVar;
    return d;
}();

ParamDesc seqsdict_BarcodeSeqDict = caption("Enter Barcode");

ParamDesc seqsdict_BarcodeEntryDict = [] {
    ParamDesc d = captioned();
    d.withLabel = false;
    d.wdgType = QStringLiteral("Entry");
    d.wdgContent = QStringLiteral("Text");
    d.widthWdg = 21;
    // For this text entry the maximum is a number of characters, equal to seqs_BarcodeLen.
    d.maxVal = ParamValue(16);
    d.default_ = ParamValue("");
    d.updateVar = seqsdict_BarcodeEntryUpdVar;
    return d;
}();

// The lists only point at records owned by the family tables, so clearing them destroys no
// descriptor.
std::vector<ParamDesc *> seqsdict_PrgDictionaries;
std::vector<ParamDesc *> seqsdict_TrDictionaries;
std::vector<ParamDesc *> seqsdict_TimeDictionaries;

void seqsdict_InitModule()
{
    seqsdict_CurrentSeqsDict.updateVar = TkVar::newString();
    seqsdict_BarcodeEntryDict.updateVar = TkVar::newString();

    // Each editor is built from positions 0 to 15: refill the lists rather than letting every
    // opening of the editor add another sixteen.
    seqsdict_PrgDictionaries.clear();
    seqsdict_TrDictionaries.clear();
    seqsdict_TimeDictionaries.clear();

    for (int i = 0; i < seqsdict_StepsNum; ++i) {
        const QString number = QString::number(i + 1);

        // Bound by reference: a copy would leave the table's record unchanged and put a pointer to
        // a local in the list.
        ParamDesc &p = *seqsPrgsDict_Dictionaries.at(i);
        p.minVal = ParamValue(0);   // 0 marks an empty step
        p.maxVal = ParamValue(64);
        p.widthWdg = 8;
        p.labelWidth = 8;
        seqsdict_PrgDictionaries.push_back(&p);
        // The index counts from 0 and the caption from 1, so i = 0 gives index 0 and "Prog 1".
        p.index = i;
        p.updateVar = TkVar::newString();
        p.labelTxt = QStringLiteral("Prog ") + number;
        p.withKeyboard = keyboard_NUMPAD;
        p.colSpanWdg = 2;

        // No keyboard is set for the link kind, which is picked from its options and not typed.
        ParamDesc &l = *seqsTrsDict_Dictionaries.at(i);
        l.widthWdg = 8;
        l.labelWidth = 8;
        seqsdict_TrDictionaries.push_back(&l);
        l.index = i;
        l.updateVar = TkVar::newString();
        l.labelTxt = QStringLiteral("Link  ") + number;

        // The link time has no caption (withLabel is false), so no label text or label width is
        // set.
        ParamDesc &t = *seqsTimeDict_Dictionaries.at(i);
        seqsdict_TimeDictionaries.push_back(&t);
        t.widthWdg = 4;
        t.index = i;
        t.updateVar = TkVar::newString();
        t.withKeyboard = keyboard_NUMPAD;
    }
}
