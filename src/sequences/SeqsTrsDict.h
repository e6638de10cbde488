#pragma once
// The link kind of each sequence step, the transition to the next step: "Time", "Ok" or "Auto",
// coded by the position of the text in `opts`.
//
// Member n serves step n and sits at position n - 1 of the table. Until seqsdict_InitModule
// runs, the sixteen members are equal and hold no value variable.

#include "core/ParamDesc.h"

#include <vector>

extern ParamDesc seqsTrsDict_GenericTr1SelectDict;
extern ParamDesc seqsTrsDict_GenericTr2SelectDict;
extern ParamDesc seqsTrsDict_GenericTr3SelectDict;
extern ParamDesc seqsTrsDict_GenericTr4SelectDict;
extern ParamDesc seqsTrsDict_GenericTr5SelectDict;
extern ParamDesc seqsTrsDict_GenericTr6SelectDict;
extern ParamDesc seqsTrsDict_GenericTr7SelectDict;
extern ParamDesc seqsTrsDict_GenericTr8SelectDict;
extern ParamDesc seqsTrsDict_GenericTr9SelectDict;
extern ParamDesc seqsTrsDict_GenericTr10SelectDict;
extern ParamDesc seqsTrsDict_GenericTr11SelectDict;
extern ParamDesc seqsTrsDict_GenericTr12SelectDict;
extern ParamDesc seqsTrsDict_GenericTr13SelectDict;
extern ParamDesc seqsTrsDict_GenericTr14SelectDict;
extern ParamDesc seqsTrsDict_GenericTr15SelectDict;
extern ParamDesc seqsTrsDict_GenericTr16SelectDict;

// The variables the descriptors are named for; they stay empty for the whole run.
extern TkVarPtr seqsTrsDict_GenericTr1SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr2SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr3SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr4SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr5SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr6SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr7SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr8SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr9SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr10SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr11SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr12SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr13SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr14SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr15SelectUpdVar;
extern TkVarPtr seqsTrsDict_GenericTr16SelectUpdVar;

extern std::vector<ParamDesc *> seqsTrsDict_Dictionaries;
