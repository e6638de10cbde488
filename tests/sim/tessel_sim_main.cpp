// tessel-sim: a simulated controller to point the tool at by hand or from a test.
//
//   tessel-sim [--tcp PORT] [--rtu] [--baud N] [--strict] [--passcode N] [--result-every SECONDS]
//              [--results-format txt|csv] [--text-inside break|dashes]
//
// Prints "listening tcp 127.0.0.1:<port>" and/or "listening rtu <device>" and serves until
// SIGINT or SIGTERM.

#include "SimController.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>
#include <optional>
#include <string_view>

#include <pthread.h>

namespace {

// Turns the command line into settings for one simulated controller, starts the transports asked
// for and then parks the main thread until a stop signal. All arguments are checked before the
// controller is made, so a bad one ends the program before anything listens. Passcode, format and
// the other settings go in before either transport starts, so the first client already meets them.
// With a result period, the wait for the signal doubles as the timer that makes results. The exit
// status is 0 after a stop signal, 1 when a transport cannot start and 2 for bad arguments.
constexpr int EXIT_USAGE = 2;
// One day. The usage text repeats this limit, so the two must change together.
constexpr unsigned long MAX_RESULT_PERIOD_S = 86'400;

// Hands back the exit status so that main can print and leave in one return statement. It writes
// to stderr, which leaves stdout to the "listening" lines.
int usage(std::string_view problem)
{
    std::cerr << "tessel-sim: " << problem << "\n"
              << "usage: tessel-sim [--tcp PORT] [--rtu] [--baud N] [--strict] [--passcode N]\n"
              << "                  [--result-every SECONDS] [--results-format txt|csv]\n"
              << "                  [--text-inside break|dashes]\n"
              << "  --tcp PORT  serve Modbus TCP (unit 7) on 127.0.0.1:PORT; 0 picks a free port\n"
              << "  --rtu       serve Modbus RTU (unit 55) on a new pseudo-terminal\n"
              << "  --baud N    pace reply bytes as a serial line of N baud would\n"
              << "  --strict    refuse configuration writes outside remote programming (7789 = 1)\n"
              << "  --passcode N\n"
              << "              lock the controller with passcode N (0 to 65535): registers\n"
              << "              7363 = N and 7364 = 1, so an upload asks for it\n"
              << "  --result-every SECONDS\n"
              << "              make a screwdriving result (OK, every fourth NOK, with its curves)\n"
              << "              every SECONDS (1 to 86400) for the live terminal to read, while a\n"
              << "              terminal polls; its torques are in the unit register 7373 holds,\n"
              << "              its form (a record, or a text line) is the one register 7378\n"
              << "              (Results Format) holds\n"
              << "  --results-format txt|csv\n"
              << "              start with Results Format TXT (text lines) or CSV (records, the\n"
              << "              default); an upload may change it\n"
              << "  --text-inside break|dashes\n"
              << "              a text line holds a line break (CR LF) of its own, or a line of\n"
              << "              dashes, in its middle, as a controller's text may\n"
              << "At least one of --tcp and --rtu is required.\n";
    return EXIT_USAGE;
}

// Takes the text only if all of it is a plain decimal number from 0 to max, max included. Callers
// that cannot use 0 refuse it themselves.
std::optional<unsigned long> parseNumber(std::string_view text, unsigned long max)
{
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "80x" leaves end short of the
    // text's end and is refused. A number too big for the type comes back in ec, and 70000 against
    // a max of 65535 fails the last test.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

// A terminal reads the result-ready register many times a second while it is open.
bool terminalPolling(const sim::SimController &controller)
{
    // A terminal that has closed still counts as polling for up to this long. Before the first
    // poll there is no time to compare, and the answer is false.
    constexpr auto RECENT = std::chrono::seconds(2);
    const auto last = controller.lastResultPoll();
    return last && std::chrono::steady_clock::now() - *last < RECENT;
}

} // namespace

int main(int argc, char **argv)
{
    // Optional because 0 is a real choice here (pick a free port), so it cannot also mean "not
    // given"; the passcode is optional for the same reason.
    std::optional<std::uint16_t> tcpPort;
    bool rtu = false;
    bool strict = false;
    int baud = 0;
    // Here 0 can mean "make no results", since the parser refuses a period of 0.
    unsigned long resultEvery = 0;
    std::optional<std::uint16_t> resultsFormat;
    sim::TextInside inside = sim::TextInside::Nothing;
    std::optional<std::uint16_t> passcode;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--rtu") {
            rtu = true;
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--results-format" || arg == "--text-inside") {
            if (i + 1 >= argc)
                return usage(std::string(arg) + " needs a value");
            const std::string_view value = argv[++i];
            // Option and value are tested together, so "--text-inside txt" ends in the bad value
            // branch although txt suits the other option.
            if (arg == "--results-format" && (value == "txt" || value == "csv"))
                resultsFormat = value == "txt" ? sim::RESULTS_FORMAT_TXT : sim::RESULTS_FORMAT_CSV;
            else if (arg == "--text-inside" && (value == "break" || value == "dashes"))
                inside = value == "break" ? sim::TextInside::LineBreak : sim::TextInside::Dashes;
            else
                return usage("bad value for " + std::string(arg) + ": " + std::string(value));
        } else if (arg == "--tcp" || arg == "--baud" || arg == "--result-every" || arg == "--passcode") {
            if (i + 1 >= argc)
                return usage(std::string(arg) + " needs a value");
            const std::string_view value = argv[++i];
            if (arg == "--tcp") {
                const auto port = parseNumber(value, 65535);
                if (!port)
                    return usage("bad port: " + std::string(value));
                tcpPort = static_cast<std::uint16_t>(*port);
            } else if (arg == "--passcode") {
                const auto code = parseNumber(value, 65535);
                if (!code)
                    return usage("bad passcode: " + std::string(value));
                passcode = static_cast<std::uint16_t>(*code);
            } else if (arg == "--result-every") {
                const auto seconds = parseNumber(value, MAX_RESULT_PERIOD_S);
                if (!seconds || *seconds == 0)
                    return usage("bad result period: " + std::string(value));
                resultEvery = *seconds;
            } else {
                // The upper limit also keeps the cast to int below in range.
                const auto rate = parseNumber(value, 10'000'000);
                if (!rate || *rate == 0)
                    return usage("bad baud rate: " + std::string(value));
                baud = static_cast<int>(*rate);
            }
        } else {
            return usage("unknown argument: " + std::string(arg));
        }
    }
    // Checked after the loop, so the options may come in any order.
    if (!tcpPort && !rtu)
        return usage("nothing to serve");

    // Block the stop signals before the server threads exist, so only sigwait() sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that starts them, which is why this precedes even the
    // controller's construction.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::SimController controller;
    controller.setBaud(baud);
    controller.setStrictRemoteProgramming(strict);
    // Without the option neither register is written here.
    if (passcode) {
        controller.setHoldingRegister(sim::PASSCODE_REGISTER, *passcode);
        controller.setHoldingRegister(sim::PASSCODE_ENABLE_REGISTER, 1);
    }
    if (resultsFormat)
        controller.setHoldingRegister(sim::RESULTS_FORMAT_REGISTER, *resultsFormat);
    if (tcpPort) {
        if (!controller.startTcp(*tcpPort)) {
            // Saved at once, because the output below may change errno before it is compared.
            const int reason = errno;
            std::cerr << "tessel-sim: cannot listen on 127.0.0.1:" << *tcpPort << '\n';
            if (reason == EADDRINUSE)
                std::cerr << "tessel-sim: the port is in use: another program (another tessel-sim?) "
                             "listens there\n";
            else if (reason == EACCES && *tcpPort != 0 && *tcpPort < 1024)
                std::cerr << "tessel-sim: a port below 1024 needs root, or "
                             "net.ipv4.ip_unprivileged_port_start at or below the port\n";
            return 1;
        }
        // Prints the port the controller reports, not the one asked for, which may be 0. The flush
        // of endl lets a program reading through a pipe see the line while this one keeps running.
        std::cout << "listening tcp 127.0.0.1:" << controller.tcpPort() << std::endl;
    }
    if (rtu) {
        if (!controller.startRtu()) {
            std::cerr << "tessel-sim: cannot open a pseudo-terminal\n";
            return 1;
        }
        std::cout << "listening rtu " << controller.rtuDevicePath() << std::endl;
    }

    if (resultEvery == 0) {
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } else {
        // A stop signal ends the wait for the next result at once. Results are made only while
        // a terminal polls, one at a time: a terminal opened later finds no pile of old ones.
        const timespec period{static_cast<std::time_t>(resultEvery), 0};
        // The number goes up only when a result is queued, so idle periods leave no gaps and every
        // fourth result made is the NOK one.
        for (unsigned number = 1;;) {
            const int signal = sigtimedwait(&stopSignals, nullptr, &period);
            if (signal > 0)
                break;
            // EAGAIN means the period ran out. After any other failure, such as an interrupted
            // wait, a full new period begins. errno is tested first, before another call can
            // change it.
            if (errno != EAGAIN || !terminalPolling(controller) || controller.queuedResults() > 0)
                continue;
            // Unit and format are read anew for each result, so a change a client uploads shows in
            // the next one.
            const std::uint16_t unit = controller.holdingRegister(sim::TORQUE_UNIT_REGISTER);
            const std::uint16_t format = controller.holdingRegister(sim::RESULTS_FORMAT_REGISTER);
            controller.queueResult(
                sim::generatedResultAs(number++, std::chrono::system_clock::now(), unit, format, inside));
        }
    }
    controller.stop();
    return 0;
}
