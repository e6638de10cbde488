// How long a whole configuration download keeps the user waiting, measured against what the
// line itself costs.
//
// Runs the download's 76 register reads through the controller link against the simulated
// controller, once over TCP on loopback and once over a pseudo-terminal paced like a 9600-baud
// serial line, without the download's pauses between exchanges. For each link it prints the
// time taken, the floor (serial: every request and reply byte at 10 bits per byte; TCP: 0)
// and their ratio, so a slower link layer shows as a larger ratio.

#include "BenchLink.h"
#include "SimController.h"
#include "core/NumberText.h"
#include "link/Interface.h"
#include "link/Mb.h"

#include <QCoreApplication>

#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int RTU_UNIT = 55;
constexpr int SERIAL_BAUD = 9600;
constexpr double BITS_PER_BYTE = 10.0;

struct Read {
    int fc;
    int start;
    int count;
};

// The reads of a configuration download, in the order the download makes them.
std::vector<Read> downloadReads()
{
    std::vector<Read> reads{{mb_RD_HD, 7360, 16}, {mb_RD_HD, 7376, 24}};
    for (int p = 0; p < 64; ++p)
        reads.push_back({mb_RD_HD, 115 * p, 90});
    for (int s = 0; s < 8; ++s)
        reads.push_back({mb_RD_HD, 7405 + 48 * s, 32});
    reads.push_back({mb_RD_IN, 125, 4});
    reads.push_back({mb_RD_IN, 361, 32});
    return reads;
}

struct Result {
    double seconds = 0;
    long long wireBytes = 0;
    int badReplies = 0;
};

Result runDownload(interface_Link &link, int mbType)
{
    const mb_MbClass mb;
    Result result;
    const auto start = std::chrono::steady_clock::now();
    for (const Read &r : downloadReads()) {
        mb_Frame frame;
        mb.preparePdu(frame, r.fc, r.start, r.count);
        mb.prepareAdu(frame, mbType, RTU_UNIT);
        const int expected = mb.getResponseExpectedBytes(mbType, r.fc, r.count);
        const mb_Reply reply = link.SendAndReceive(frame.aduBuf, expected);
        if (!mb.checkMbResponse(mbType, RTU_UNIT, r.fc, 2 * r.count, expected, reply))
            ++result.badReplies;
        result.wireBytes += static_cast<long long>(frame.aduBuf.size()) + expected;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void report(const std::string &name, const Result &r, double floorSeconds)
{
    std::cout << name << ": measured " << numtext::formatFixed(r.seconds, 3) << " s, floor "
              << numtext::formatFixed(floorSeconds, 3) << " s, ratio "
              << (floorSeconds > 0 ? numtext::formatFixed(r.seconds / floorSeconds, 3) : std::string("n/a"))
              << " (" << numtext::formatInt(r.wireBytes) << " bytes";
    if (r.badReplies)
        std::cout << ", " << numtext::formatInt(r.badReplies) << " bad replies";
    std::cout << ")" << std::endl;
}

bool benchTcp()
{
    sim::SimController controller;
    if (!controller.startTcp(0)) {
        std::cerr << "bench_transfer: cannot start the simulated controller on TCP\n";
        return false;
    }
    interface_Link link;
    link.selected()->setInt(interface_ETHERNET);
    link.ethIpVar()->set(QStringLiteral("127.0.0.1"));
    link.ethPortVar()->setInt(controller.tcpPort());
    if (!link.scanEthSocket()) {
        std::cerr << "bench_transfer: cannot connect to the simulated controller\n";
        return false;
    }
    const Result r = runDownload(link, mb_MB_TYPE_TCP);
    link.closeInterface();
    report("tcp loopback", r, 0.0);
    return r.badReplies == 0;
}

bool benchSerial()
{
    sim::SimController controller;
    controller.setBaud(SERIAL_BAUD);
    // The line time is what the floor counts; keep the controller's own pause short.
    controller.setRtuTurnaround(std::chrono::milliseconds(2));
    if (!controller.startRtu()) {
        std::cerr << "bench_transfer: cannot open a pseudo-terminal\n";
        return false;
    }
    interface_Link link;
    if (!bench::openSerialLink(link, QString::fromStdString(controller.rtuDevicePath()))) {
        std::cerr << "bench_transfer: cannot open the pseudo-terminal as a serial port\n";
        interface_setPortLister({});
        return false;
    }
    const Result r = runDownload(link, mb_MB_TYPE_RTU);
    link.closeInterface();
    interface_setPortLister({});
    report("serial 9600 baud", r, static_cast<double>(r.wireBytes) * BITS_PER_BYTE / SERIAL_BAUD);
    return r.badReplies == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        const bool tcpOk = benchTcp();
        const bool serialOk = benchSerial();
        return tcpOk && serialOk ? 0 : 1;
    } catch (const std::exception &e) {
        std::cerr << "bench_transfer: " << e.what() << '\n';
        return 1;
    }
}
