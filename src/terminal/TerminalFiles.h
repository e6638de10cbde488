#pragma once
// The terminal's files have one writer of their own: a thread that writes the autosaved log, the
// autosaved curves file and their fall-back files. The controller holds only its newest result,
// so the polling never waits for a file: it hands each result over and goes on at once.
//
// What the polling hands over: that a result's log line, or its curves, are ready to go into
// their files. What the worker's start and close hand over: its fall-back files, new or let go,
// and the close's catch-up, which the close waits for a while at most. What the presses hand
// over, once their chooser is answered: Save Log and the Autosave Log toggle's start of the log,
// Save Graphs and Save CSV (into the autosaved curves file or a chosen one) and the Autosave
// Graphs toggle's start of the curves file. A press returns at once; nothing waits for the writer
// inside the windows' loop.
//
// The order kept: the writer does what it is handed in the order handed, and a result handed
// over while the writer is still busy with an earlier one waits for it; a press's save comes
// after what was handed before it, and two presses' saves in the order pressed. Results that
// queue up meanwhile go in together: one wait for another program's lock for many results, not
// one each.
// Each write is what the autosaves always wrote (LogCommands.h, ChartWindow.h): the results the
// file lacks by count, in order; past its bound, a wait for another program's lock sends what is
// due to the fall-back file with one box, and into the file once it takes writes again.
//
// What it tells: the boxes of its writes go to the terminal's box gate (TerminalBoxGate.h) and
// never hold it up, a press's answer as its own box (tessel_ShowPressAnswerBox); the history's
// counters and flags say what it has written, and what the windows show of it (a toggle's
// state) is posted to the GUI thread. A write that has
// not ended TESSEL_FILES_SILENT_MS after it began (a disk or a network share that stopped
// answering) brings a box naming the file; the polling and the windows go on meanwhile, and what
// comes is written once the file answers.
//
// At the tool's end it is given a few seconds to finish (tessel_TerminalFilesFinish), never
// more, counted once from the quit: a hung file holds no quit.

#include <functional>
#include <memory>
#include <string>

class tessel_Opening;

inline constexpr int TESSEL_FILES_SILENT_MS = 10000;
// How long the terminal's close waits for the writer's catch-up, and the tool's quit: a file
// another program holds locked keeps an append 3 s at most, and the catch-up may wait for the
// results still handed over before it.
inline constexpr int TESSEL_CLOSE_WAITS_FOR_FILES_MS = 10000;
inline constexpr int TESSEL_QUIT_WAITS_FOR_FILES_MS = 2000;

// What the writer's writes are: the log's autosave and the curves' (LogCommands.h and
// ChartWindow.h, which hand them over as the program starts), and the box that says a file does
// not answer. Until they are handed over, the polling's results are only kept for them.
struct tessel_TerminalFileWrites {
    // through: the results listed when the autosave was handed over; the log's autosave writes
    // none listed after it (they come with their own, after whatever was handed before them).
    std::function<void(bool waitForGraphs, int through)> log;
    std::function<void()> curves;
    std::function<void(const std::string &file)> notAnswering;
};
void tessel_TerminalFilesWrite(const tessel_TerminalFileWrites &writes);

// The polling: the newest result's log line is ready (waitForGraphs: its record still waits for
// its curves), or its curves are. Returns at once.
void tessel_TerminalFilesLogDue(bool waitForGraphs);
void tessel_TerminalFilesCurvesDue();

// Work on the terminal's files, done once everything handed over before it is done. Returns at
// once. Everything handed over is for the opening now (terminal/TerminalResults.h: its writes
// find that opening's results and files, whatever opening came since), or for the one given.
void tessel_TerminalFilesDo(std::function<void()> work);
void tessel_TerminalFilesDoFor(std::shared_ptr<tessel_Opening> opening, std::function<void()> work);

// The same, and waits for it at most waitMs: true once it has been done. Not on the GUI thread.
bool tessel_TerminalFilesDoAndWait(std::function<void()> work, int waitMs);

// Nothing handed over waits or is being written.
bool tessel_TerminalFilesIdle();

// The tool is ending (its quit): from now on nobody waits for the writer longer than waitMs
// from the first call, the close's catch-up under way included, so that the quit waits once.
void tessel_TerminalFilesQuitting(int waitMs = TESSEL_QUIT_WAITS_FOR_FILES_MS);
// The quit was not carried out after all (tests): waits have their own bounds again.
void tessel_TerminalFilesNotQuitting();

// The tool's end: waits for what was handed over until the quit's bound (waitMs from now when no
// quit set one), then lets the tool end.
void tessel_TerminalFilesFinish(int waitMs);

// The name a write of the writer is about (for its box when the file does not answer); the
// writes set it as they start. Any thread.
void tessel_TerminalFilesWriting(const std::string &name);
