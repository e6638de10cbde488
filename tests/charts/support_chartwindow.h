#pragma once
// The chart window against a result history filled by hand, a stand-in terminal window and
// main window, the scripted dialog service, and a thread that plays the polling worker's
// chart step (it holds tessel_ChartsLock, adds a result's curves and calls the window's hook).

#include "core/DialogService.h"

#include <QString>
#include <QWidget>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Chart;

// One result as the history holds it.
struct TestResult {
    std::string printString;
    std::vector<double> times;
    std::vector<double> torques;
    std::vector<int> angles;
};

// A result of `samples` samples whose values tell results apart (print string "R<n> ...").
TestResult sampleResult(int n, int samples = 3);

// The result-string step: the result is listed, its curves not read yet.
void listResult(const TestResult &r);
// The curves of the newest listed result (the chart step's append); returns their index.
int addCurves(const TestResult &r);
// Both, as one result that has gone through both steps.
void addResult(const TestResult &r);
int curveCount();
bool unsavedFlag();
void setUnsavedFlag(bool on);

// The polling worker's chart step on a thread of its own. begin() returns once the thread
// holds tessel_ChartsLock (the chart read is under way); finish() lets it add the curves,
// call the hook and let go, and waits for it.
class ChartStepThread {
public:
    explicit ChartStepThread(TestResult result) : result_(std::move(result)) {}
    ~ChartStepThread();
    void begin();
    void finish();

private:
    TestResult result_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool holding_ = false;
    bool go_ = false;
};

// A whole chart step on a thread (lock, curves, hook, release).
void runChartStep(const TestResult &r);

// Every test starts from a closed window, an empty history in newton-metres, graph autosave
// off, a main window at (100, 60) and a shown terminal window.
class ChartWindowFixture {
public:
    void initTestCase();
    void init();
    void cleanup();

    Chart &tt() const;
    Chart &ta() const;
    QString label() const;
    QWidget *button(const QString &name) const;   // a widget of the chart window by name
    // A press of the left mouse button on PREV or NEXT, as the user makes it.
    void press(const QString &name) const;
    // Boxes and choosers shown so far.
    std::vector<ScriptedDialogService::Call> calls() const { return dialogs->calls(); }
    std::vector<ScriptedDialogService::Call> boxes() const;

    std::shared_ptr<ScriptedDialogService> dialogs;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<QWidget> terminal;
};

// The text of a file ("<missing>" when it cannot be read).
QByteArray fileText(const QString &path);
// Leaves a copy of a written curves file for the calculation check, when asked to.
void keepSample(const QString &path, const QString &name);
