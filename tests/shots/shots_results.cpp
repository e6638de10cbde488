// The terminal window with results listed: OK lines in dark green, NOK lines in red (a barcode
// result among them), and the save buttons made usable by the results.
#include "Shots.h"

#include "terminal/ResultStep.h"
#include "terminal/TerminalResults.h"
#include "terminal/gui/ResultSteps.h"
#include "terminal/gui/StatisticsFrame.h"

#include <QCoreApplication>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Joins one result as comma-separated fields whose position matters: an empty barcode still leaves
// its comma, so a line begins ",OK,1,Cover". The torque fills three fields, so "1.21" appears
// three times, and the time follows the fixed date.
std::string record(const std::string &barcode, const std::string &okNok, const std::string &torque,
                   const std::string &angle, const std::string &time)
{
    return barcode + "," + okNok + ",1,Cover,NXD-R15,20417,1.20,Nm,0.62,600,1,4,,,," + torque + ","
         + torque + ",0,0.00," + torque + "," + angle + ",0,0.00,0,0,0,0.00,Nm,deg,rpm,s,14/12/26 " + time
         + ",,Nm";
}

std::unique_ptr<QWidget> terminalWithResults()
{
    // The first terminal scene also sets up the terminal and chart state, so it must be built
    // before any result is added.
    const std::vector<ShotScene> terminal = terminalScenes();
    if (terminal.empty())
        throw std::runtime_error("no terminal scene to start from");
    std::unique_ptr<QWidget> window = terminal.front().build();

    const std::vector<std::string> results{
        record("", "OK", "1.21", "412", "09:14:02"),
        record("", "OK", "1.19", "405", "09:14:31"),
        record("", "NOK", "0.87", "1210", "09:15:05"),
        record("A7-0031", "OK", "1.22", "398", "09:15:40"),
        record("A7-0032", "NOK", "1.31", "388", "09:16:12"),
        record("", "OK", "1.20", "401", "09:16:44"),
    };
    {
        // As the worker starts: the controller's torque unit, Nm.
        std::lock_guard lock(tessel_ResultsLock);
        tessel_Results.history.tessel_ChartTUnits = tessel_decodeTorqueUnit(0);
    }
    int count = 0;
    for (const std::string &text : results) {
        std::vector<std::uint8_t> payload(text.begin(), text.end());
        // Pads the text with zero bytes to a fixed 250; the records here are well below that, so
        // none is cut.
        payload.resize(250, 0);
        tessel_ListedResult listed;
        {
            std::lock_guard lock(tessel_ResultsLock);
            // The count is raised before use, so the six results are numbered 1 to 6. The lock
            // covers only the change to the shared results; the line is shown afterwards from
            // listed, which outlives the block.
            listed = tessel_listResult(tessel_Results.history, tessel_Results.statistics, ++count, payload);
            tessel_Results.tessel_hasUnsavedResult = true;
        }
        tessel_appendTerminalText(QString::fromStdString(listed.logLine),
                                  QString::fromLatin1(listed.nok ? TESSEL_LOG_TAG_NOK : TESSEL_LOG_TAG_OK));
    }
    // Here count is 6, the number of results listed.
    tessel_EnableSaveButtons(count);
    tessel_ShowStatistics();
    QCoreApplication::processEvents();
    return window;
}

} // namespace

std::vector<ShotScene> resultScenes()
{
    // Only build is set, so the caller owns the window and destroys it after the picture.
    return {{"terminal_results", terminalWithResults}};
}
