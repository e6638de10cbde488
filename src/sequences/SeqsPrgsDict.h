#pragma once
// The program of each sequence step: 0 for an empty step, 1 to 64 one of the controller's programs.
//
// Member n serves step n and sits at position n - 1 of the table. Until seqsdict_InitModule
// runs, the sixteen members are equal and hold no value variable.

#include "core/ParamDesc.h"

#include <vector>

extern ParamDesc seqsPrgsDict_GenericProg1EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg2EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg3EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg4EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg5EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg6EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg7EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg8EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg9EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg10EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg11EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg12EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg13EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg14EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg15EntryDict;
extern ParamDesc seqsPrgsDict_GenericProg16EntryDict;

// The variables the descriptors are named for; they stay empty for the whole run.
extern TkVarPtr seqsPrgsDict_GenericProg1EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg2EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg3EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg4EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg5EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg6EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg7EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg8EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg9EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg10EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg11EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg12EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg13EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg14EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg15EntryUpdVar;
extern TkVarPtr seqsPrgsDict_GenericProg16EntryUpdVar;

extern std::vector<ParamDesc *> seqsPrgsDict_Dictionaries;
