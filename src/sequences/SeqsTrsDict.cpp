/*
 * Provides the link-kind descriptors for the sixteen sequence steps, each a distinct object made
 * by seqsdict_linkKindStepDesc, together with a table of their addresses. Because one function
 * supplies the option texts for them all, a link code means the same kind at every step. The code
 * is a position in that option list, so changing the order of the texts would change the meaning
 * of codes already stored in sequence records.
 */
#include "sequences/SeqsTrsDict.h"

#include "sequences/SeqsDict.h"

TkVarPtr seqsTrsDict_GenericTr1SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr2SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr3SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr4SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr5SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr6SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr7SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr8SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr9SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr10SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr11SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr12SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr13SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr14SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr15SelectUpdVar;
TkVarPtr seqsTrsDict_GenericTr16SelectUpdVar;

// Defined ahead of the table and initialised in this order, so the descriptors are complete when
// the table below is built. The table needs only their addresses, though, and these are fixed from
// the start.
ParamDesc seqsTrsDict_GenericTr1SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr2SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr3SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr4SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr5SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr6SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr7SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr8SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr9SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr10SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr11SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr12SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr13SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr14SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr15SelectDict = seqsdict_linkKindStepDesc();
ParamDesc seqsTrsDict_GenericTr16SelectDict = seqsdict_linkKindStepDesc();

// Raw pointers are enough here because the descriptors live as long as the program. For step n
// read index n - 1: the link kind of step 16, for example, is at index 15.
std::vector<ParamDesc *> seqsTrsDict_Dictionaries{
    &seqsTrsDict_GenericTr1SelectDict,
    &seqsTrsDict_GenericTr2SelectDict,
    &seqsTrsDict_GenericTr3SelectDict,
    &seqsTrsDict_GenericTr4SelectDict,
    &seqsTrsDict_GenericTr5SelectDict,
    &seqsTrsDict_GenericTr6SelectDict,
    &seqsTrsDict_GenericTr7SelectDict,
    &seqsTrsDict_GenericTr8SelectDict,
    &seqsTrsDict_GenericTr9SelectDict,
    &seqsTrsDict_GenericTr10SelectDict,
    &seqsTrsDict_GenericTr11SelectDict,
    &seqsTrsDict_GenericTr12SelectDict,
    &seqsTrsDict_GenericTr13SelectDict,
    &seqsTrsDict_GenericTr14SelectDict,
    &seqsTrsDict_GenericTr15SelectDict,
    &seqsTrsDict_GenericTr16SelectDict,
};
