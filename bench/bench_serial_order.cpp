// Whether the simulated controller's serial side answers a master by the order of what it did,
// however long the master stalls, and how long an exchange then takes.
//
// Starts `tessel-sim --rtu` (next to this program's build folder, or the one given with --sim)
// and runs many exchanges on its pseudo-terminal, back to back:
// - through the controller link itself;
// - through a master in the link's exact order (empty output, send, wait until sent, empty
//   input, read, empty input) that stalls for a random time of up to 60 ms between "sent" and
//   "input emptied", as a busy machine may stall the link there.
// Every reply is compared byte for byte with the reply to the same request taken beforehand with
// pauses between exchanges. Per case it prints the exchanges, the replies lost and wrong, the
// time per exchange, its floor (the line time at the --baud given, and the controller's 20 ms
// turnaround or the stall, whichever is longer) and their ratio. It exits with 1 when a reply was lost
// or wrong.
//
//   bench_serial_order [--exchanges N] [--baud N] [--sim PATH] [--seed N]

#include "BenchLink.h"
#include "core/NumberText.h"
#include "link/Interface.h"
#include "link/Mb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RTU_UNIT = 55;
constexpr double TURNAROUND_MS = 20.0;    // tessel-sim's quiet time before a reply
constexpr int STALL_MAX_MS = 60;
constexpr int READ_TIMEOUT_MS = 2000;     // the link's serial read time-out
constexpr double BITS_PER_BYTE = 10.0;

struct Request {
    mb_Bytes frame;
    int expected = 0;
};

// Reads of several lengths and registers, so that a reply to another request never passes.
std::vector<Request> requests()
{
    const mb_MbClass mb;
    std::vector<Request> out;
    const auto add = [&](int fc, int start, int count) {
        mb_Frame f;
        mb.preparePdu(f, fc, start, count);
        mb.prepareAdu(f, mb_MB_TYPE_RTU, RTU_UNIT);
        out.push_back({f.aduBuf, mb.getResponseExpectedBytes(mb_MB_TYPE_RTU, fc, count)});
    };
    for (int p = 0; p < 16; ++p)
        add(mb_RD_HD, 115 * p, 10 + 5 * p);
    add(mb_RD_HD, 7360, 16);
    add(mb_RD_HD, 7376, 24);
    add(mb_RD_IN, 361, 32);
    add(mb_RD_IN, 294, 1);
    add(mb_RD_DISC_IN, 0, 20);
    add(mb_RD_COILS, 0, 21);
    return out;
}

// The simulated controller in a process of its own.
class SimProcess {
public:
    bool start(const std::string &program, int baud)
    {
        int out[2];
        if (::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{program, "--rtu"};
        if (baud > 0)
            args.insert(args.end(), {"--baud", std::to_string(baud)});
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            pid_ = -1;
            return false;
        }
        // "listening rtu PATH"
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        const std::string prefix = "listening rtu ";
        if (line.rfind(prefix, 0) != 0)
            return false;
        device_ = line.substr(prefix.size());
        return true;
    }
    ~SimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string &device() const { return device_; }

private:
    pid_t pid_ = -1;
    std::string device_;
};

// A master in the link's order on its own descriptor, with a stall where the link may stall.
class OrderedMaster {
public:
    bool open(const std::string &device)
    {
        fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio{};
        if (fd_ < 0 || ::tcgetattr(fd_, &tio) != 0)
            return false;
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B9600);
        return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
    }
    ~OrderedMaster()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    mb_Bytes exchange(const Request &r, std::chrono::milliseconds stall)
    {
        ::tcflush(fd_, TCOFLUSH);
        std::size_t sent = 0;
        while (sent < r.frame.size()) {
            const ssize_t n = ::write(fd_, r.frame.data() + sent, r.frame.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, -1);
            } else {
                return {};
            }
        }
        ::tcdrain(fd_);
        std::this_thread::sleep_for(stall);
        ::tcflush(fd_, TCIFLUSH);
        mb_Bytes reply(static_cast<std::size_t>(r.expected));
        std::size_t got = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(READ_TIMEOUT_MS);
        while (got < reply.size()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left) + 1) <= 0)
                break;
            const ssize_t n = ::read(fd_, reply.data() + got, reply.size() - got);
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
        ::tcflush(fd_, TCIFLUSH);
        reply.resize(got);
        return reply;
    }

private:
    int fd_ = -1;
};

struct Tally {
    int exchanges = 0;
    int lost = 0;    // no reply, or a short one
    int wrong = 0;   // a whole reply that is not this request's
    double seconds = 0;
    double floorSeconds = 0;
};

void count(Tally &t, const mb_Bytes &reply, const mb_Bytes &reference)
{
    ++t.exchanges;
    if (reply.size() < reference.size())
        ++t.lost;
    else if (reply != reference)
        ++t.wrong;
}

// The least an exchange can take: the request crosses the line, the controller's turnaround or
// the master's stall (both start once the request is sent), then the reply crosses the line.
double exchangeFloor(const Request &r, int baud, double stallMs)
{
    const auto line = [baud](std::size_t bytes) {
        return baud > 0 ? static_cast<double>(bytes) * BITS_PER_BYTE / baud : 0.0;
    };
    return std::max(line(r.frame.size()) + TURNAROUND_MS / 1000.0, stallMs / 1000.0)
           + line(static_cast<std::size_t>(r.expected));
}

void report(const std::string &name, const Tally &t)
{
    const double perMs = t.exchanges ? t.seconds * 1000.0 / t.exchanges : 0;
    const double floorMs = t.exchanges ? t.floorSeconds * 1000.0 / t.exchanges : 0;
    std::cout << name << ": " << t.exchanges << " exchanges, " << t.lost << " lost, " << t.wrong
              << " wrong, time per exchange " << numtext::formatFixed(perMs, 2) << " ms, floor "
              << numtext::formatFixed(floorMs, 2) << " ms, ratio "
              << (floorMs > 0 ? numtext::formatFixed(perMs / floorMs, 3) : std::string("n/a")) << std::endl;
}

std::optional<std::string> argument(int argc, char **argv, const std::string &name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name)
            return std::string(argv[i + 1]);
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int exchanges = std::stoi(argument(argc, argv, "--exchanges").value_or("5000"));
    const int baud = std::stoi(argument(argc, argv, "--baud").value_or("0"));
    const unsigned seed = static_cast<unsigned>(std::stoul(argument(argc, argv, "--seed").value_or("1")));
    const std::string simProgram = argument(argc, argv, "--sim").value_or(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/sim/tessel-sim")).toStdString());

    SimProcess sim;
    if (!sim.start(simProgram, baud)) {
        std::cerr << "bench_serial_order: cannot start " << simProgram << " --rtu\n";
        return 2;
    }
    interface_Link link;
    if (!bench::openSerialLink(link, QString::fromStdString(sim.device()))) {
        interface_setPortLister({});
        std::cerr << "bench_serial_order: cannot open " << sim.device() << "\n";
        return 2;
    }

    // The replies, taken with a pause after each exchange.
    const std::vector<Request> reqs = requests();
    std::vector<mb_Bytes> reference;
    for (const Request &r : reqs) {
        const mb_Reply reply = link.SendAndReceive(r.frame, r.expected);
        if (!reply || static_cast<int>(reply->size()) != r.expected) {
            std::cerr << "bench_serial_order: no whole reply to a reference request\n";
            return 2;
        }
        reference.push_back(*reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    Tally viaLink;
    const auto linkStart = Clock::now();
    for (int i = 0; i < exchanges; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % reqs.size();
        mb_Bytes reply;
        try {
            reply = link.SendAndReceive(reqs[k].frame, reqs[k].expected).value_or(mb_Bytes{});
        } catch (const std::exception &) {
        }
        count(viaLink, reply, reference[k]);
        viaLink.floorSeconds += exchangeFloor(reqs[k], baud, 0);
    }
    viaLink.seconds = std::chrono::duration<double>(Clock::now() - linkStart).count();
    link.closeInterface();
    report("the link, back to back", viaLink);

    OrderedMaster master;
    if (!master.open(sim.device())) {
        std::cerr << "bench_serial_order: cannot open " << sim.device() << "\n";
        return 2;
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> stallMs(0, STALL_MAX_MS);
    Tally stalled;
    const auto stallStart = Clock::now();
    for (int i = 0; i < exchanges; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % reqs.size();
        const int stall = stallMs(random);
        count(stalled, master.exchange(reqs[k], std::chrono::milliseconds(stall)), reference[k]);
        stalled.floorSeconds += exchangeFloor(reqs[k], baud, stall);
    }
    stalled.seconds = std::chrono::duration<double>(Clock::now() - stallStart).count();
    report("the link's order, stalls of 0-" + std::to_string(STALL_MAX_MS) + " ms", stalled);

    interface_setPortLister({});
    const bool clean = viaLink.lost + viaLink.wrong + stalled.lost + stalled.wrong == 0;
    return clean ? 0 : 1;
}
