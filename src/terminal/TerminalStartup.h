#pragma once
// The two reads the polling worker makes before it polls: the controller's version text and
// its torque unit, each tried up to tessel_ERRMAX times, and the verdict on the controller.
//
// The link is reached through a function the worker passes in, so the reads run the same
// against the real link and against a script. Only a reply that passed its test is decoded.

#include <functional>
#include <optional>
#include <string>

#include "link/Mb.h"
#include "terminal/TerminalRegs.h"

// Attempts allowed for a start-up read.
inline constexpr int tessel_TERMINAL_ERRMAX = 4;

// One exchange: sends the frame and returns what came back (absent when no port is open).
// A failing port or socket throws.
using tessel_Exchange = std::function<mb_Reply(const mb_Bytes &frame, int expectedBytes)>;
// The pause after each exchange (12 ms serial, 10 ms Ethernet).
using tessel_Pause = std::function<void()>;

enum class tessel_StartupReadStatus {
    Passed,
    Failed,    // every attempt failed its test
    Raised,    // the exchange threw: the connection was interrupted
    NoReply,   // nothing came back at all (no port open): the worker ends without a message
};

struct tessel_StartupRead {
    tessel_StartupReadStatus status = tessel_StartupReadStatus::Failed;
    mb_Bytes payload;    // the data of the reply that passed
    int attempts = 0;
    std::string error;   // what the exchange threw
};

tessel_StartupRead tessel_readStartupBlock(const mb_MbClass &mb, int mbType,
                                           const tessel_TerminalBlock &block,
                                           const tessel_Exchange &exchange, const tessel_Pause &pause);

// Why the worker refuses the controller, in the order of the checks.
enum class tessel_StartupVerdict {
    Accepted,
    ConnectionInterrupted,   // a start-up exchange threw
    NoReply,                 // a read returned nothing at all: ended without a message
    VersionReadFailed,
    VersionIncompatible,
    UnitsFailed,             // unit read failed, or a unit code other than 0..3
};

struct tessel_StartupResult {
    tessel_StartupVerdict verdict = tessel_StartupVerdict::Accepted;
    std::string versionText;                   // decoded, when the version read passed
    std::optional<tessel_ChartTUnit> unit;     // when accepted
};

// Version read, version test, unit read, unit decoding.
tessel_StartupResult tessel_terminalStartup(const mb_MbClass &mb, int mbType,
                                            const tessel_Exchange &exchange, const tessel_Pause &pause);

// Title and text of the box for a refusal (none for Accepted and NoReply). versionsString is
// the program's table of compatible controller versions.
struct tessel_StartupRefusalBox {
    std::string title;
    std::string text;
};
std::optional<tessel_StartupRefusalBox> tessel_startupRefusalBox(const tessel_StartupResult &result,
                                                                 const std::string &versionsString);

// Error box "ERROR" shown when no interface is selected; the worker then goes on as on the
// serial line.
inline constexpr const char *TESSEL_NO_INTERFACE_TEXT = "No comunication interface selected.";
