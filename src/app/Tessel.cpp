/*
 * Holds the windows, shared objects and background threads behind the operations of the main
 * window. A worker keeps a reference object and asks for changes through the bridge; the widget
 * pointer inside is read on the GUI thread. Threads sit in one mutex-guarded list, cleared of
 * ended ones at each start and joined at exit.
 */
#include "app/Tessel.h"

#include "core/DialogService.h"
#include "core/Guarded.h"
#include "core/GuiBridge.h"
#include "core/Version.h"

#include <QProgressBar>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

const QString TESSEL_VERSIONS_STRING = QStringLiteral(
    "Tessel v1.8 - QTU v37\n"
    "Tessel v1.7 - QTU v36\n"
    "Tessel v1.6 - QTU v35\n"
    "Tessel v1.5 - QTU v34 and v33\n"
    "Tessel v1.2 - QTU v32 and prior");

const QString tessel_Version = QStringLiteral(TESSEL_VERSION_TEXT);   // the project's version
// Must stay below tessel_Version: globals of one source file are initialised in order of
// definition, and the title is built from that string.
const QString tessel_Title = QStringLiteral("Tessel V") + tessel_Version;

std::shared_ptr<tessel_WindowRef> popup;
std::shared_ptr<tessel_ProgressRef> progress;
QPointer<QWidget> tessel_Opts;
QPointer<QWidget> tessel_Seqs;

QPointer<QWidget> tessel_Root;
tessel_ProgramEditor *tessel_ProgGui = nullptr;
interface_InterfaceGui *tessel_InterfGui = nullptr;
mb_MbClass tessel_MbObj;

bool tessel_WindowRef::destroy()
{
    return guibridge::invoke([this] {
        if (QWidget *w = window_.data())
            removeWindowWhenFree(w, [w] { delete w; });
    });
}

tessel_ProgressRef::tessel_ProgressRef(QProgressBar *bar, int maximum) : bar_(bar), maximum_(maximum)
{
}

bool tessel_ProgressRef::setValue(int value)
{
    value_ = value;
    return guibridge::invoke([this, value] {
        if (QProgressBar *b = bar_.data())
            b->setValue(std::min(value, maximum_));
    });
}

void tessel_ProgressRef::show()
{
    if (QProgressBar *b = bar_.data())
        b->setValue(std::min(value_.load(), maximum_));
}

void closePopup()
{
    runGuarded("closePopup", [] {
        if (popup)
            popup->destroy();
    });
}

namespace {

std::mutex workersMutex;
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
std::vector<Worker> workers;
std::atomic<int> activeWorkers{0};

} // namespace

void tessel_StartWorker(std::function<void()> body)
{
    std::lock_guard lock(workersMutex);
    // Workers that have ended are joined here, so their threads do not pile up over a session.
    std::erase_if(workers, [](Worker &w) {
        // The join has to come before the erase, because destroying a std::thread that is still
        // joinable terminates the program. With the flag set the body has returned, so the wait is
        // short.
        if (!w.done->load())
            return false;
        w.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Raised before the thread exists, so a quick worker cannot take the count below zero.
    ++activeWorkers;
    workers.push_back({std::thread([body = std::move(body), done] {
                           runGuarded("transfer worker", body);
                           --activeWorkers;
                           *done = true;
                       }),
                       done});
}

void tessel_JoinWorkers()
{
    std::vector<Worker> running;
    {
        // Only the swap needs the lock; joining outside it keeps tessel_StartWorker from blocking
        // during long waits.
        std::lock_guard lock(workersMutex);
        running.swap(workers);
    }
    for (auto &w : running)
        if (w.thread.joinable())
            w.thread.join();
}

int tessel_ActiveWorkers()
{
    return activeWorkers.load();
}
