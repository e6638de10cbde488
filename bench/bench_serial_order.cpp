// Whether the simulated controller's serial side, which acts as a line, answers every master
// right, however long the master is held up, and how long an exchange then takes.
//
// Starts `tessel-sim --rtu` (next to this program's build folder, or the one given with --sim)
// and runs many exchanges on its pseudo-terminal, back to back:
// - through the controller link itself;
// - through a master in the link's exact order (empty output, empty input, send, wait until
//   sent, read, empty input) that is held up for a random time of up to 60 ms once its request
//   is out, as a busy machine may hold the link up there;
// - then, for each habit masters have at the turnaround, 20 exchanges of a master in the link's
//   order that then closes the port, and 100 of a master of that habit that opens it anew
//   (1 s time-out);
// - when `mbpoll` is installed, `mbpoll -m rtu` polling once, 20 times, each right after 20
//   exchanges of a master in the link's order, and 20 times each after a master that sent
//   another request and closed the port before its reply came (and went out to nobody).
// Every reply is compared byte for byte with the reply to the same request taken beforehand with
// pauses between exchanges. Per case it prints the exchanges, the replies lost and wrong, the
// time per exchange (and for the habits its median), its floor (the line time at the --baud
// given and the controller's 20 ms turnaround, or the hold-up when longer) and their ratio. It
// exits with 1 when a reply was lost or wrong.
//
//   bench_serial_order [--exchanges N] [--baud N] [--sim PATH] [--seed N]

#include "BenchLink.h"
#include "SerialMaster.h"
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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RTU_UNIT = 55;
constexpr double TURNAROUND_MS = 20.0;    // tessel-sim's quiet time before a reply
constexpr int STALL_MAX_MS = 60;
constexpr int READ_TIMEOUT_MS = 2000;     // the link's serial read time-out
constexpr int HABIT_TIMEOUT_MS = 1000;    // the other masters' time-out
constexpr int LINK_EXCHANGES_BEFORE = 20;
constexpr int HABIT_EXCHANGES = 100;
constexpr int MBPOLL_RUNS = 20;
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

// Starts `args` (the program first) with its standard output (and, with `errorsToo`, its errors)
// into a pipe; the pipe's reading end, or -1 when it cannot start.
int spawnReadingOutput(std::vector<std::string> args, bool errorsToo, pid_t &pid)
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (errorsToo)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        pid = -1;
        return -1;
    }
    return out[0];
}

// The simulated controller in a process of its own.
class SimProcess {
public:
    bool start(const std::string &program, int baud)
    {
        std::vector<std::string> args{program, "--rtu"};
        if (baud > 0)
            args.insert(args.end(), {"--baud", std::to_string(baud)});
        const int out = spawnReadingOutput(args, false, pid_);
        if (out < 0)
            return false;
        // "listening rtu PATH"
        std::string line;
        char c = 0;
        while (::read(out, &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out);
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

struct Tally {
    int exchanges = 0;
    int lost = 0;    // no reply, or a short one
    int wrong = 0;   // a whole reply that is not this request's
    double seconds = 0;
    double floorSeconds = 0;
    std::vector<double> times;   // of each exchange, when kept
};

void count(Tally &t, const mb_Bytes &reply, const mb_Bytes &reference)
{
    ++t.exchanges;
    if (reply.size() < reference.size())
        ++t.lost;
    else if (reply != reference)
        ++t.wrong;
}

double medianMs(std::vector<double> seconds)
{
    if (seconds.empty())
        return 0;
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2] * 1000.0;
}

// The least an exchange can take: the request crosses the line, the controller's turnaround,
// then the reply crosses the line; a master held up once its request is out (on a
// pseudo-terminal at once) meanwhile reads the reply that waits for it once the hold-up ends.
double exchangeFloor(const Request &r, int baud, double stallMs)
{
    const auto line = [baud](std::size_t bytes) {
        return baud > 0 ? static_cast<double>(bytes) * BITS_PER_BYTE / baud : 0.0;
    };
    const double answered = line(r.frame.size()) + TURNAROUND_MS / 1000.0
                            + line(static_cast<std::size_t>(r.expected));
    return std::max(answered, stallMs / 1000.0);
}

void report(const std::string &name, const Tally &t)
{
    const double perMs = t.exchanges ? t.seconds * 1000.0 / t.exchanges : 0;
    const double floorMs = t.exchanges ? t.floorSeconds * 1000.0 / t.exchanges : 0;
    std::cout << name << ": " << t.exchanges << " exchanges, " << t.lost << " lost, " << t.wrong
              << " wrong, time per exchange " << numtext::formatFixed(perMs, 2) << " ms, floor "
              << numtext::formatFixed(floorMs, 2) << " ms, ratio "
              << (floorMs > 0 ? numtext::formatFixed(perMs / floorMs, 3) : std::string("n/a"));
    if (!t.times.empty())
        std::cout << ", median " << numtext::formatFixed(medianMs(t.times), 2) << " ms";
    std::cout << std::endl;
}

// Runs exchanges of a master in `habit` on the controller's device, each request in turn from
// `reqs` and compared with its reference.
void runMaster(Tally &t, const sim::SerialMaster &m, sim::MasterHabit habit, int exchanges,
               const std::vector<Request> &reqs, const std::vector<mb_Bytes> &reference, int baud,
               int timeoutMs, const std::function<int()> &stallMs = {})
{
    const auto start = Clock::now();
    for (int i = 0; i < exchanges; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % reqs.size();
        const int stall = stallMs ? stallMs() : 0;
        const auto before = Clock::now();
        count(t, m.exchange(habit, reqs[k].frame, static_cast<std::size_t>(reqs[k].expected),
                            std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(stall)),
              reference[k]);
        t.times.push_back(std::chrono::duration<double>(Clock::now() - before).count());
        t.floorSeconds += exchangeFloor(reqs[k], baud, stall);
    }
    t.seconds += std::chrono::duration<double>(Clock::now() - start).count();
}

// A master in the link's order that opens the port, makes its exchanges and closes it again.
bool linkOrderFirst(const std::string &device, const std::vector<Request> &reqs,
                    const std::vector<mb_Bytes> &reference, int baud)
{
    sim::SerialMaster link;
    if (!link.open(device))
        return false;
    Tally t;
    runMaster(t, link, sim::MasterHabit::LinksOrder, LINK_EXCHANGES_BEFORE, reqs, reference, baud, READ_TIMEOUT_MS);
    return t.lost + t.wrong == 0;
}

std::optional<std::string> onPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + program;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return std::nullopt;
}

// `mbpoll` reading holding registers 7360-7375 once, in hex: whether it ends well and prints the
// words of `reference` (the reply to the same read).
bool mbpollReadsOnce(const std::string &mbpoll, const std::string &device, const mb_Bytes &reference)
{
    pid_t pid = -1;
    const int out = spawnReadingOutput({mbpoll, "-m", "rtu", "-a", std::to_string(RTU_UNIT), "-b", "9600", "-P", "none",
                                        "-0", "-t", "4:hex", "-r", "7360", "-c", "16", "-1", device},
                                       true, pid);
    if (out < 0)
        return false;
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(out, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "[%zu]: \t0x%02X%02X", 7360 + i, reference[3 + 2 * i], reference[4 + 2 * i]);
        if (text.find(expected) == std::string::npos)
            return false;
    }
    return true;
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

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> stallMs(0, STALL_MAX_MS);
    Tally stalled;
    {
        sim::SerialMaster master;
        if (!master.open(sim.device())) {
            std::cerr << "bench_serial_order: cannot open " << sim.device() << "\n";
            return 2;
        }
        runMaster(stalled, master, sim::MasterHabit::LinksOrder, exchanges, reqs, reference, baud,
                  READ_TIMEOUT_MS, [&] { return stallMs(random); });
        stalled.times.clear();
    }
    report("the link's order, stalls of 0-" + std::to_string(STALL_MAX_MS) + " ms", stalled);
    bool clean = viaLink.lost + viaLink.wrong + stalled.lost + stalled.wrong == 0;

    for (const sim::MasterHabit habit : sim::ALL_MASTER_HABITS) {
        const bool before = linkOrderFirst(sim.device(), reqs, reference, baud);
        sim::SerialMaster master;
        Tally t;
        if (master.open(sim.device()))
            runMaster(t, master, habit, HABIT_EXCHANGES, reqs, reference, baud, HABIT_TIMEOUT_MS);
        report(std::string(sim::habitName(habit)) + ", after the link's order"
                   + (before ? "" : " (which lost replies)"), t);
        clean = clean && before && t.exchanges == HABIT_EXCHANGES && t.lost + t.wrong == 0;
    }

    if (const auto mbpoll = onPath("mbpoll")) {
        const std::size_t k = 16;   // holding registers 7360-7375
        int failed = 0;
        for (int i = 0; i < MBPOLL_RUNS; ++i) {
            if (!linkOrderFirst(sim.device(), reqs, reference, baud) || !mbpollReadsOnce(*mbpoll, sim.device(), reference[k]))
                ++failed;
        }
        std::cout << "mbpoll -m rtu, each right after the link's order: " << MBPOLL_RUNS << " polls, " << failed
                  << " failed" << std::endl;
        clean = clean && failed == 0;
        int afterLeaver = 0;
        for (int i = 0; i < MBPOLL_RUNS; ++i) {
            {
                // Another request, whose reply would pass for mbpoll's if it reached it.
                sim::SerialMaster leaving;
                if (!leaving.open(sim.device()) || !leaving.sendOnly(reqs[0].frame, std::chrono::seconds(1)))
                    ++afterLeaver;
            }
            // Its reply goes out to nobody before mbpoll opens the port: one that came while
            // mbpoll had it open would reach mbpoll on a line too.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!mbpollReadsOnce(*mbpoll, sim.device(), reference[k]))
                ++afterLeaver;
        }
        std::cout << "mbpoll -m rtu, each right after a master that left before its reply: " << MBPOLL_RUNS
                  << " polls, " << afterLeaver << " failed" << std::endl;
        clean = clean && afterLeaver == 0;
    } else {
        std::cout << "mbpoll: not installed, not run" << std::endl;
    }

    interface_setPortLister({});
    return clean ? 0 : 1;
}
