/*
 * Holds the live terminal results and decides which opening's results and fall-back files a write
 * reaches. When an opening begins, the live results move into the outgoing opening and a fresh one
 * takes its place, so a job still holding the old pointer finds its own data. A thread can be
 * bound to one opening for a scope; lookups on an unbound thread go to the current opening.
 */
#include "terminal/TerminalResults.h"

bool tessel_AutoSaveStringPrintEnabled = false;
QString tessel_PrintStringsFilePath;
std::mutex tessel_ResultsLock;
tessel_TerminalResults tessel_Results;
std::mutex tessel_ChartsLock;
std::mutex tessel_CurvesFileLock;
std::mutex tessel_LogFileLock;
std::atomic<int> tessel_TerminalGeneration{0};

namespace {

// Which opening is the one now: a lock of its own, taken last of all (under tessel_ResultsLock
// too), held for nothing else.
std::mutex openingLock;

// Under openingLock.
std::shared_ptr<tessel_Opening> &openingNow()
{
    // Created on first use, so it does not depend on the order in which globals are initialised.
    static std::shared_ptr<tessel_Opening> now = std::make_shared<tessel_Opening>();
    return now;
}

// One per thread, so binding the file writer to an old opening leaves lookups on other threads
// alone.
thread_local std::shared_ptr<tessel_Opening> writingFor;

} // namespace

tessel_Opening::tessel_Opening()
    : logFallBack(QString::fromLatin1(TESSEL_LOG_FALLBACK_FILE)),
      graphsFallBack(QString::fromLatin1(TESSEL_GRAPHS_FALLBACK_FILE))
{
}

std::shared_ptr<tessel_Opening> tessel_CurrentOpening()
{
    std::lock_guard lock(openingLock);
    return openingNow();
}

void tessel_BeginOpening()
{
    std::lock_guard lock(tessel_ResultsLock);
    std::lock_guard which(openingLock);
    std::shared_ptr<tessel_Opening> &now = openingNow();
    // The writes still to come for the opening before find its results as they stand.
    now->before_.emplace(std::move(tessel_Results));
    tessel_Results = tessel_TerminalResults();
    // Comes after the move above: before_ has to be set on the outgoing opening, since setting it
    // is what marks an opening as gone. If no job holds the outgoing one, it is destroyed here.
    now = std::make_shared<tessel_Opening>();
    ++tessel_TerminalGeneration;
}

tessel_Opening &tessel_OpeningOfWrite()
{
    if (writingFor)
        return *writingFor;
    std::lock_guard lock(openingLock);
    return *openingNow();
}

tessel_TerminalResults &tessel_ResultsOfWrite()
{
    return tessel_OpeningOfWrite().results();
}

bool tessel_WriteForAGoneOpening()
{
    // before_ is set under this same lock. The mutex is not recursive, so the caller must not
    // already hold it.
    std::lock_guard lock(tessel_ResultsLock);
    return tessel_OpeningOfWrite().gone();
}

// The earlier binding is kept and put back by the destructor, so nested scopes unwind correctly.
tessel_WritingFor::tessel_WritingFor(std::shared_ptr<tessel_Opening> opening) : before_(std::move(writingFor))
{
    writingFor = std::move(opening);
}

tessel_WritingFor::~tessel_WritingFor()
{
    writingFor = std::move(before_);
}

void tessel_NewFallbackFiles()
{
    // Looked up once, so both files belong to the same opening. The two file locks are taken one
    // after the other, never together.
    tessel_Opening &opening = tessel_OpeningOfWrite();
    {
        std::lock_guard curves(tessel_CurvesFileLock);
        opening.graphsFallBack = FallbackFile(QString::fromLatin1(TESSEL_GRAPHS_FALLBACK_FILE));
    }
    std::lock_guard log(tessel_LogFileLock);
    opening.logFallBack = FallbackFile(QString::fromLatin1(TESSEL_LOG_FALLBACK_FILE));
}

void tessel_LetGoOfFallbackFiles()
{
    tessel_Opening &opening = tessel_OpeningOfWrite();
    {
        std::lock_guard curves(tessel_CurvesFileLock);
        opening.graphsFallBack.letGo();
    }
    std::lock_guard log(tessel_LogFileLock);
    opening.logFallBack.letGo();
}

// The log autosave switch and its path are not part of this state and keep their values.
void tessel_TerminalResults::reset()
{
    history.clear();
    statistics.reset();
    tessel_hasUnsavedResult = false;
    logInNoFile = 0;
    curvesInNoFile = 0;
}
