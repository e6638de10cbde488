// How long the judging of an autosaved file takes at the end of a shift: Save Log onto the
// autosaved log, Save Graphs or Save CSV with Autosave Graphs on, and the close's catch-up each
// read the file and judge which of this opening's results it lacks. Each case prints its time
// next to its floor, one pass over the file's bytes that finds its lines and nothing else, and
// the ratio: a judging that grows with the square of the shift shows as a ratio that grows
// tenfold from 1,000 to 10,000 results.
//
//   bench_judging [--results N ...]
// By default 1,000 and 10,000 results. The log: records without a barcode (each starts with a
// comma), records with one, and text lines with a line break inside; the curves: blocks with a
// print string, blocks without one (every block's first row the same), and blocks without one
// in 200 lengths (each the start of the longer ones: the same rundown stopped sooner or later).
// Each alone (this opening's only) and shared (another copy's result first, one of ours lacking
// at the end).

#include "BenchTiming.h"
#include "charts/CurvesFilePlan.h"
#include "terminal/LogFilePlan.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using bench::bestMs;

namespace {

// The floor: one pass over the file's bytes that finds every line, as any judging must.
double floorMs(const std::string &file)
{
    volatile std::ptrdiff_t lines = 0;
    return bestMs(5, [&] { lines = std::count(file.begin(), file.end(), '\n'); });
}

// A record of the controller's with its curve columns, about 700 bytes, as the log holds it.
std::string record(int r, bool barcode)
{
    std::string row = barcode ? "BC" + std::to_string(100000 + r) : std::string();
    row += ",OK,1,Program 01,NXD-R15,65538,1.00,Nm,0.8" + std::to_string(r % 10)
           + ",800,1,1,,,,1.02,1.04,0,0.00,1.02,352,0,0.00,0,1,200,0.80,Nm,deg,rpm,s,18/12/26 06:"
           + std::to_string(r / 60 % 60) + ":" + std::to_string(r % 60) + ",,Nm,10";
    for (int i = 0; i < 70; ++i)
        row.append(1, ',').append(std::to_string((i * 37 + r) % 1000));
    row += ",10";
    for (int i = 0; i < 70; ++i)
        row.append(1, ',').append(std::to_string((i * 5 + r) % 360));
    return row + "\n";
}

std::string textLine(int r)
{
    return "OK PR:1 NXD-R15 Target: 1.00Nm\nT:1.02Nm A:352deg 18/12/26 06:" + std::to_string(r / 60 % 60) + ":"
           + std::to_string(r % 60) + " #" + std::to_string(r) + "\n";
}

std::string block(int r, bool printString, int samples = 70)
{
    std::string text = "\n";
    for (int i = 0; i < samples; ++i) {
        text += std::to_string(0.005 * i).substr(0, 5) + "," + std::to_string(17 * i + r % 13) + ","
                + std::to_string(0.0123 * i + 0.001 * (r % 97)).substr(0, 6) + ",";
        text += i > 0 ? "----" : printString ? "OK PR:1 T: 1.02 Nm #" + std::to_string(r) : "";
        text += "\n";
    }
    return text;
}

void row(const std::string &what, double ms, double floor)
{
    std::printf("%-58s %8.2f ms   floor %6.2f ms   ratio %6.1f\n", what.c_str(), ms, floor, ms / floor);
}

// This opening's results, the file holding all but the newest, with another copy's first when
// shared.
template <typename Ours, typename Plan>
void judge(const std::string &what, const Ours &ours, const std::string &header, const std::vector<std::string> &entries,
           const std::string &another, bool shared, const Plan &plan)
{
    std::string file = shared ? another : std::string();
    file += header;
    for (std::size_t r = 0; r + 1 < entries.size(); ++r)
        file += entries[r];
    const double ms = bestMs(3, [&] { plan(file, ours); });
    row(what + (shared ? ", shared" : ", alone") + " (" + std::to_string(file.size() / 1000) + " kB)", ms,
        floorMs(file));
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> counts;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--results") == 0)
            counts.push_back(std::atoi(argv[i + 1]));
    if (counts.empty())
        counts = {1000, 10000};
    const std::string logHeader = "Barcode,Result,Program nr\n";
    const auto planLog = [](const std::string &file, const tessel_LogOfOpening &ours) {
        return tessel_planLogFile(file, ours);
    };
    const auto planCurves = [](const std::string &file, const tessel_CurvesOfOpening &ours) {
        return tessel_planCurvesFile(file, ours);
    };
    for (const int n : counts) {
        std::printf("%d results\n", n);
        for (const int form : {0, 1, 2}) {
            tessel_LogOfOpening ours;
            ours.header = form == 2 ? std::string() : logHeader;
            for (int r = 0; r < n; ++r)
                ours.entries.push_back(form == 2 ? textLine(r) : record(r, form == 1));
            const std::string another = form == 2 ? textLine(-1) : record(-1, form == 1);
            const char *name = form == 0 ? "the log, records without a barcode" : form == 1 ? "the log, records with a barcode"
                                                                                              : "the log, text lines";
            for (const bool shared : {false, true})
                judge(name, ours, ours.header, ours.entries, another, shared, planLog);
        }
        for (const bool printString : {true, false}) {
            tessel_CurvesOfOpening ours{"TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING\n", {}};
            for (int r = 0; r < n; ++r)
                ours.blocks.push_back(block(r, printString));
            const std::string another = "TIME [ sec ], ANGLE [ deg ] ,TORQUE [Kgfcm] ,PRINT STRING\n" + block(-7, printString);
            const char *name = printString ? "the curves, blocks with a print string" : "the curves, blocks without one";
            for (const bool shared : {false, true})
                judge(name, ours, ours.header, ours.blocks, another, shared, planCurves);
        }
        // Many lengths: the same curve (r fixed) cut after 1 to 200 samples.
        tessel_CurvesOfOpening ours{"TIME [ sec ], ANGLE [ deg ] ,TORQUE [Nm] ,PRINT STRING\n", {}};
        for (int r = 0; r < n; ++r)
            ours.blocks.push_back(block(0, false, (r * 37) % 200 + 1));
        const std::string another = "TIME [ sec ], ANGLE [ deg ] ,TORQUE [Kgfcm] ,PRINT STRING\n" + block(-7, false);
        for (const bool shared : {false, true})
            judge("the curves, without one, 200 lengths", ours, ours.header, ours.blocks, another, shared, planCurves);
    }
    return 0;
}
