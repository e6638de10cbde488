#pragma once
// The link time of each sequence step, shown in seconds with one decimal and kept in the
// sequence record in tenths (`multiplier` 10).
//
// Member n serves step n and sits at position n - 1 of the table. Until seqsdict_InitModule
// runs, the sixteen members are equal and hold no value variable.

#include "core/ParamDesc.h"

#include <vector>

extern ParamDesc seqsTimeDict_GenericTrTime1Dict;
extern ParamDesc seqsTimeDict_GenericTrTime2Dict;
extern ParamDesc seqsTimeDict_GenericTrTime3Dict;
extern ParamDesc seqsTimeDict_GenericTrTime4Dict;
extern ParamDesc seqsTimeDict_GenericTrTime5Dict;
extern ParamDesc seqsTimeDict_GenericTrTime6Dict;
extern ParamDesc seqsTimeDict_GenericTrTime7Dict;
extern ParamDesc seqsTimeDict_GenericTrTime8Dict;
extern ParamDesc seqsTimeDict_GenericTrTime9Dict;
extern ParamDesc seqsTimeDict_GenericTrTime10Dict;
extern ParamDesc seqsTimeDict_GenericTrTime11Dict;
extern ParamDesc seqsTimeDict_GenericTrTime12Dict;
extern ParamDesc seqsTimeDict_GenericTrTime13Dict;
extern ParamDesc seqsTimeDict_GenericTrTime14Dict;
extern ParamDesc seqsTimeDict_GenericTrTime15Dict;
extern ParamDesc seqsTimeDict_GenericTrTime16Dict;

// The variables the descriptors are named for; they stay empty for the whole run.
extern TkVarPtr seqsTimeDict_GenericTrTime1UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime2UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime3UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime4UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime5UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime6UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime7UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime8UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime9UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime10UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime11UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime12UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime13UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime14UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime15UpdVar;
extern TkVarPtr seqsTimeDict_GenericTrTime16UpdVar;

extern std::vector<ParamDesc *> seqsTimeDict_Dictionaries;
