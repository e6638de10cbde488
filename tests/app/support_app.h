#pragma once
// The main window against the simulated controller: the controller on TCP (127.0.0.1) and on a
// pseudo-terminal listed as the only FTDI port, scripted dialogs that also note whether the
// transfer window was still open when each box came, and helpers to scan and download.

#include "SimController.h"
#include "terminal/support_delivery.h"
#include "core/DialogService.h"

#include <QString>

#include <memory>
#include <vector>

// One message box, with the state of the transfer window when it was shown.
struct ShownBox {
    ScriptedDialogService::Kind kind;
    QString title;
    QString text;
    bool windowOpen = false;
};

class RecordingDialogs : public ScriptedDialogService {
public:
    void showError(const QString &title, const QString &text) override;
    void showWarning(const QString &title, const QString &text) override;
    void showInfo(const QString &title, const QString &text) override;
    std::vector<ShownBox> boxes() const;
    void clearBoxes();

private:
    void note(Kind kind, const QString &title, const QString &text);
    mutable std::mutex boxesMutex_;
    std::vector<ShownBox> boxes_;
};

class AppFixture {
public:
    // Starts the controller (TCP and an unpaced pseudo-terminal) and the main window.
    AppFixture();
    ~AppFixture();

    sim::SimController &sim() { return *sim_; }
    RecordingDialogs &dialogs() { return *dialogs_; }

    void selectEthernet();
    void selectUsb();
    // Releases the left button over the selected side's Scan Now, as the user does.
    void scan();
    // Scans, then forgets the scan's boxes and requests.
    void connect(bool usb = false);
    // Presses DOWNLOAD FROM UNIT and waits until its worker has ended. False on time-out; a
    // worker still running then is left to the fixture's end, which stops it without a hang (it
    // may be waiting for the GUI thread, which a join would never serve).
    bool download(int timeoutMs = 120000);
    // Presses UPLOAD TO UNIT and waits until its worker, if one started, has ended (as above).
    bool upload(int timeoutMs = 120000);
    // Waits until every transfer worker has ended.
    bool waitForWorkers(int timeoutMs = 30000);

    // The requests as (function code, first register, count), in order of arrival.
    using Read = RequestRead;
    std::vector<Read> reads() const;
    // Hands a result to the polling terminal (see terminal/support_delivery.h).
    bool deliverResult(const sim::SimResult &result, int timeoutMs = 60000);

private:
    std::unique_ptr<sim::SimController> sim_;
    std::shared_ptr<RecordingDialogs> dialogs_;
};

// The reads of a complete download, in order.
std::vector<AppFixture::Read> downloadReads();
