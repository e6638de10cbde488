#include "terminal/PollingSteps.h"

int tessel_nextTerminalStep(int cnt, tessel_StepOutcome outcome)
{
    if (outcome == tessel_StepOutcome::ExchangeRaised || outcome == tessel_StepOutcome::ChartReadFailed)
        return cnt;
    // Where the counter stands before the tail adds one.
    switch (cnt) {
    case TESSEL_TERMINAL_CNT_CHECK_RESULT:
        if (outcome != tessel_StepOutcome::NewResult)
            cnt = TESSEL_TERMINAL_CNT_READ_CHARTS;   // straight on to the lamps
        break;
    case TESSEL_TERMINAL_CNT_READ_STR:
        if (outcome == tessel_StepOutcome::ReadFailed)
            cnt = TESSEL_TERMINAL_CNT_READ_STR - 1;   // read the string again
        else if (outcome == tessel_StepOutcome::NoResult)
            cnt = TESSEL_TERMINAL_CNT_READ_CHARTS;    // no curves to read: on to the lamps
        break;
    default:
        break;
    }
    ++cnt;
    if (cnt == TESSEL_TERMINAL_CNT_READ_OUTPUTS + 1)
        cnt = TESSEL_TERMINAL_CNT_CHECK_RESULT;
    return cnt;
}
