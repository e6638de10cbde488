/*
 * Defines sixteen separate program descriptors, one for each sequence step, and a table of
 * pointers that lets callers reach them by index. Each descriptor comes from its own call of
 * seqsdict_programStepDesc, so giving one step a value variable leaves the other fifteen
 * untouched. The table holds addresses, not copies: a change made through a descriptor's name is
 * seen through the table, and the other way round.
 */
#include "sequences/SeqsPrgsDict.h"

#include "sequences/SeqsDict.h"

TkVarPtr seqsPrgsDict_GenericProg1EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg2EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg3EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg4EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg5EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg6EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg7EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg8EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg9EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg10EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg11EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg12EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg13EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg14EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg15EntryUpdVar;
TkVarPtr seqsPrgsDict_GenericProg16EntryUpdVar;

// These calls run during static initialisation, top to bottom within this file. C++ fixes no order
// against globals of other source files, so another file's static initialiser must not read these
// descriptors.
ParamDesc seqsPrgsDict_GenericProg1EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg2EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg3EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg4EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg5EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg6EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg7EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg8EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg9EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg10EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg11EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg12EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg13EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg14EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg15EntryDict = seqsdict_programStepDesc();
ParamDesc seqsPrgsDict_GenericProg16EntryDict = seqsdict_programStepDesc();

// The table does not own its entries: they have static storage and must not be deleted. Position
// alone ties an entry to its step, so index 9 must stay GenericProg10; swapping two entries still
// compiles but exchanges their steps.
std::vector<ParamDesc *> seqsPrgsDict_Dictionaries{
    &seqsPrgsDict_GenericProg1EntryDict,
    &seqsPrgsDict_GenericProg2EntryDict,
    &seqsPrgsDict_GenericProg3EntryDict,
    &seqsPrgsDict_GenericProg4EntryDict,
    &seqsPrgsDict_GenericProg5EntryDict,
    &seqsPrgsDict_GenericProg6EntryDict,
    &seqsPrgsDict_GenericProg7EntryDict,
    &seqsPrgsDict_GenericProg8EntryDict,
    &seqsPrgsDict_GenericProg9EntryDict,
    &seqsPrgsDict_GenericProg10EntryDict,
    &seqsPrgsDict_GenericProg11EntryDict,
    &seqsPrgsDict_GenericProg12EntryDict,
    &seqsPrgsDict_GenericProg13EntryDict,
    &seqsPrgsDict_GenericProg14EntryDict,
    &seqsPrgsDict_GenericProg15EntryDict,
    &seqsPrgsDict_GenericProg16EntryDict,
};
