#pragma once
// Descriptors of the sequence editor: the chooser of the sequence letter, the barcode entry,
// the two captions above them, and the per-step lists that the editor builds its 16 steps
// from (programs in SeqsPrgsDict, link kinds in SeqsTrsDict, link times in SeqsTimesDict).
//
// The descriptors are module-wide records that live for the whole run; the tables and lists
// hold pointers to them, so a key set through one holder is seen through every other. The
// transfers and the configuration files never read them: they move a sequence with fixed
// layouts of their own. Only the chooser's letters are read from a worker (the download names
// a sequence that failed by its letter); they never change after load.

#include "core/ColourNames.h"
#include "core/ParamDesc.h"

#include <vector>

// Steps of a sequence, and so the length of each per-step list.
inline constexpr int seqsdict_StepsNum = 16;

// Caption colours of every sequence descriptor: white text on steel blue.
inline constexpr const char *seqsdict_LabelBg = mervantBlue;
inline constexpr const char *seqsdict_LabelFg = "white";

extern ParamDesc seqsdict_ChooseSeqDict;      // caption "Choose Sequence"
extern ParamDesc seqsdict_CurrentSeqsDict;    // the chooser, "A" to "H"
extern ParamDesc seqsdict_BarcodeSeqDict;     // caption "Enter Barcode"
extern ParamDesc seqsdict_BarcodeEntryDict;   // the sequence's barcode, at most 16 characters

// The variables the two value descriptors are named for; they stay empty for the whole run
// (seqsdict_InitModule puts new variables straight into the descriptors).
extern TkVarPtr seqsdict_CurrentSeqsUpdVar;
extern TkVarPtr seqsdict_BarcodeEntryUpdVar;

// Empty at load; after seqsdict_InitModule position i holds the descriptor of step i + 1 of
// its family, the same record as position i of the family's table.
extern std::vector<ParamDesc *> seqsdict_PrgDictionaries;
extern std::vector<ParamDesc *> seqsdict_TrDictionaries;
extern std::vector<ParamDesc *> seqsdict_TimeDictionaries;

// Readies the descriptors for a new editor: a new variable for every descriptor with a value
// widget (a field built earlier keeps its own), the step captions, indexes, widths, keyboards
// and the lower program limit 0 that lets a step be empty. Every call leaves the per-step
// lists holding exactly the 16 steps in order. GUI thread, before the editor builds a field.
void seqsdict_InitModule();

// The keys each family's members hold at load (used to define the sixteen members).
ParamDesc seqsdict_programStepDesc();
ParamDesc seqsdict_linkKindStepDesc();
ParamDesc seqsdict_linkTimeStepDesc();
