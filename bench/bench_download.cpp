// How long the configuration download and upload keep the user waiting, and how well the main
// window keeps answering meanwhile.
//
// Runs the real download and the real upload (the main window offscreen, scripted message
// boxes answering Yes, every pause each transfer makes) against the simulated controller, once
// over a pseudo-terminal paced like a 9600-baud serial line and once over TCP on 127.0.0.1. For
// each transfer and link it prints the time from the button to the worker's end, the floor
// (serial: every request and reply byte at 10 bits per byte plus the mandated pauses; TCP: the
// pauses alone), their ratio, and the largest lateness of a 10 ms timer on the GUI thread
// meanwhile. Download pauses: 76 of 12 ms (serial) or 10 ms (TCP). Upload pauses: the same 76,
// five of 50 ms (both remote-programming writes, around the store of the shown program, before
// the settings block) and 12 ms before the last write.
//
// Run it from the repository's root folder (the main window reads imgs/ there):
//     build/bench/bench_download

#include "BenchSupport.h"
#include "SimController.h"
#include "app/ConnectedSystem.h"
#include "app/Download.h"
#include "app/MainWindow.h"
#include "app/Scan.h"
#include "app/Tessel.h"
#include "app/Upload.h"
#include "core/DialogService.h"
#include "core/GuiBridge.h"
#include "core/NumberText.h"
#include "link/InterfaceGui.h"
#include "link/InterfaceDict.h"
#include "widgets/VGui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

using bench::BITS_PER_BYTE;
using bench::SERIAL_BAUD;
constexpr int READS = 76;
constexpr int UPLOAD_LINK_PAUSES = 76;
constexpr double UPLOAD_FIXED_PAUSES = 5 * 0.05 + tessel_RtuSleep;

struct Measure {
    double seconds = 0;
    double maxLatenessMs = 0;
    long long wireBytes = 0;
    QString outcome;
};

long long downloadWireBytes(int mbType)
{
    const mb_MbClass mb;
    long long total = 0;
    auto add = [&](int fc, int start, int count) {
        mb_Frame f;
        mb.preparePdu(f, fc, start, count);
        mb.prepareAdu(f, mbType, 55);
        total += static_cast<long long>(f.aduBuf.size()) + mb.getResponseExpectedBytes(mbType, fc, count);
    };
    add(mb_RD_HD, 7360, 16);
    add(mb_RD_HD, 7376, 24);
    for (int p = 0; p < 64; ++p)
        add(mb_RD_HD, 115 * p, 90);
    for (int s = 0; s < 8; ++s)
        add(mb_RD_HD, 7405 + 48 * s, 32);
    add(mb_RD_IN, 125, 4);
    add(mb_RD_IN, 361, 32);
    return total;
}

long long uploadWireBytes(int mbType)
{
    const mb_MbClass mb;
    long long total = 0;
    auto add = [&](int fc, int start, int count, int dataBytes) {
        mb_Frame f;
        const std::vector<std::uint8_t> data(static_cast<std::size_t>(dataBytes), 0);
        if (dataBytes)
            mb.preparePdu(f, fc, start, count, data);
        else
            mb.preparePdu(f, fc, start, count);
        mb.prepareAdu(f, mbType, 55);
        total += static_cast<long long>(f.aduBuf.size()) + mb.getResponseExpectedBytes(mbType, fc, count);
    };
    add(mb_RD_IN, 361, 32, 0);
    add(mb_RD_HD, 7363, 1, 0);
    add(mb_RD_IN, 125, 4, 0);
    add(mb_WR_SINGLE, 7789, 1, 2);
    for (int p = 0; p < 64; ++p)
        add(mb_WR_MULTI, 115 * p, 90, 180);
    add(mb_WR_MULTI, 7361, 39, 78);
    for (int s = 0; s < 8; ++s)
        add(mb_WR_MULTI, 7405 + 48 * s, 32, 64);
    add(mb_WR_SINGLE, 7789, 1, 2);
    return total;
}

// Scans as the button's release does, then presses the transfer's button (answering Yes to
// its question) and waits for the worker, timing both the transfer and a 10 ms timer on the
// GUI thread.
Measure runTransfer(bool usb, const std::shared_ptr<ScriptedDialogService> &boxes, TkButton *button)
{
    Measure m;
    if (!bench::scanned(usb)) {
        m.outcome = QStringLiteral("scan failed");
        return m;
    }
    boxes->clear();
    // The window has redrawn after the scan before the user clicks again.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    bench::GuiLateness lateness;

    const auto start = std::chrono::steady_clock::now();
    lateness.start();
    boxes->queueAnswer(true);
    button->invoke();
    while (tessel_ActiveWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lateness.stop();
    m.maxLatenessMs = lateness.maxMs();
    tessel_JoinWorkers();
    const auto calls = boxes->calls();
    m.outcome = calls.empty() ? QStringLiteral("no message") : calls.back().text;
    return m;
}

void report(const std::string &name, const Measure &m, double floorSeconds)
{
    std::cout << name << ": time " << numtext::formatFixed(m.seconds, 3) << " s, floor "
              << numtext::formatFixed(floorSeconds, 3) << " s, ratio "
              << numtext::formatFixed(m.seconds / floorSeconds, 3) << ", GUI timer lateness max "
              << numtext::formatFixed(m.maxLatenessMs, 1) << " ms";
    if (m.wireBytes)
        std::cout << " (" << numtext::formatInt(m.wireBytes) << " bytes on the line)";
    std::cout << "\n  " << m.outcome.toStdString() << std::endl;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithTool(
        argc, argv, "bench_download",
        [](sim::SimController &controller, const std::shared_ptr<ScriptedDialogService> &boxes) {
        Measure serial = runTransfer(true, boxes, tessel_BtnDnwl);
        serial.wireBytes = downloadWireBytes(mb_MB_TYPE_RTU);
        report("serial 9600 baud", serial,
               static_cast<double>(serial.wireBytes) * BITS_PER_BYTE / SERIAL_BAUD + READS * tessel_RtuSleep);
        Measure serialUp = runTransfer(true, boxes, tessel_BtnUpl);
        serialUp.wireBytes = uploadWireBytes(mb_MB_TYPE_RTU);
        report("upload serial 9600 baud", serialUp,
               static_cast<double>(serialUp.wireBytes) * BITS_PER_BYTE / SERIAL_BAUD
                   + UPLOAD_LINK_PAUSES * tessel_RtuSleep + UPLOAD_FIXED_PAUSES);

        // TCP replies come at once; the pauses are the whole floor.
        controller.setBaud(0);
        const Measure tcp = runTransfer(false, boxes, tessel_BtnDnwl);
        report("tcp loopback", tcp, READS * tessel_TcpSleep);
        const Measure tcpUp = runTransfer(false, boxes, tessel_BtnUpl);
        report("upload tcp loopback", tcpUp, UPLOAD_LINK_PAUSES * tessel_TcpSleep + UPLOAD_FIXED_PAUSES);
        });
}
