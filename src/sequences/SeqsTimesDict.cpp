/*
 * Holds the link-time descriptors of the sixteen sequence steps as separate objects and lists
 * their addresses in step order. All are built by seqsdict_linkTimeStepDesc and so start with the
 * same settings, including the scale between shown seconds and stored tenths: 2.5 on screen is 25
 * in the record. Code that walks the table works on the named descriptors themselves.
 */
#include "sequences/SeqsTimesDict.h"

#include "sequences/SeqsDict.h"

// Nothing here passes these variables to the descriptors below, so assigning one would not by
// itself give a step's time field a value.
TkVarPtr seqsTimeDict_GenericTrTime1UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime2UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime3UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime4UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime5UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime6UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime7UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime8UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime9UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime10UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime11UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime12UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime13UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime14UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime15UpdVar;
TkVarPtr seqsTimeDict_GenericTrTime16UpdVar;

// One call for each step keeps the objects independent. A change meant for all sixteen steps
// belongs in seqsdict_linkTimeStepDesc, while a change to one line here makes that step differ
// from the rest.
ParamDesc seqsTimeDict_GenericTrTime1Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime2Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime3Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime4Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime5Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime6Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime7Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime8Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime9Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime10Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime11Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime12Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime13Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime14Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime15Dict = seqsdict_linkTimeStepDesc();
ParamDesc seqsTimeDict_GenericTrTime16Dict = seqsdict_linkTimeStepDesc();

// The braces fix the order and the length: index 0 is step 1 and index 15 is step 16. Leaving out
// an entry would shift every later step down by one.
std::vector<ParamDesc *> seqsTimeDict_Dictionaries{
    &seqsTimeDict_GenericTrTime1Dict,
    &seqsTimeDict_GenericTrTime2Dict,
    &seqsTimeDict_GenericTrTime3Dict,
    &seqsTimeDict_GenericTrTime4Dict,
    &seqsTimeDict_GenericTrTime5Dict,
    &seqsTimeDict_GenericTrTime6Dict,
    &seqsTimeDict_GenericTrTime7Dict,
    &seqsTimeDict_GenericTrTime8Dict,
    &seqsTimeDict_GenericTrTime9Dict,
    &seqsTimeDict_GenericTrTime10Dict,
    &seqsTimeDict_GenericTrTime11Dict,
    &seqsTimeDict_GenericTrTime12Dict,
    &seqsTimeDict_GenericTrTime13Dict,
    &seqsTimeDict_GenericTrTime14Dict,
    &seqsTimeDict_GenericTrTime15Dict,
    &seqsTimeDict_GenericTrTime16Dict,
};
