#include "terminal/gui/ResultSteps.h"

// Results are listed next; until then a result is passed over.
tessel_StepOutcome tessel_ResultStringStep(tessel_TerminalCycle &)
{
    return tessel_StepOutcome::Done;
}

tessel_StepOutcome tessel_ChartStep(tessel_TerminalCycle &)
{
    return tessel_StepOutcome::Done;
}
