#pragma once
// The controller registers, inputs and coils that the live terminal reads and writes, the
// requests for them and the decoding of their replies.
//
// Everything here is a pure function over bytes: a request is built into a frame the caller
// owns (the polling thread and the GUI never share one), and a reply yields its payload only
// after it has passed its test, so a short, empty or exception reply is never read past its
// end and never decoded.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/Mb.h"

// Unit address every terminal request carries.
inline constexpr int tessel_TERMINAL_RTU_ADDR = 55;

// Lamps of the terminal: discrete inputs 0..19 and coils 0..20.
inline constexpr int tessel_NDiscreteInputs = 20;
inline constexpr int tessel_NCoils = 21;

// Steps of the polling cycle, one per pass.
inline constexpr int TESSEL_TERMINAL_CNT_CHECK_RESULT = 0;
inline constexpr int TESSEL_TERMINAL_CNT_READ_STR = 1;
inline constexpr int TESSEL_TERMINAL_CNT_READ_CHARTS = 2;
inline constexpr int TESSEL_TERMINAL_CNT_READ_INPUTS = 3;
inline constexpr int TESSEL_TERMINAL_CNT_READ_OUTPUTS = 4;

// The two chart blocks of one result, in the order they are read.
inline constexpr int TESSEL_TERMINAL_CHART_TT_INDEX = 0;
inline constexpr int TESSEL_TERMINAL_CHART_TA_INDEX = 1;

// One block of the controller: function code, first address (as carried in the request,
// counted from 0) and number of registers, bits or coils.
struct tessel_TerminalBlock {
    int fc;
    int start;
    int count;
};

inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_VERSION{mb_RD_IN, 370, 10};
inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_TORQUE_UNIT{mb_RD_HD, 7373, 1};
inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_RESULT_READY{mb_RD_IN, 294, 1};
inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_RESULT_STRING{mb_RD_IN, 0, 125};
// The chart blocks are contiguous: the torque-angle block starts where the torque-time one ends.
inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_CHART_TT{mb_RD_IN, 152, 71};
inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_CHART_TA{mb_RD_IN, 223, 71};
inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_INPUTS{mb_RD_DISC_IN, 0,
                                                                   tessel_NDiscreteInputs};
inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_OUTPUTS{mb_RD_COILS, 0, tessel_NCoils};
// Remote controls: motor coils 32..37 (LEVER 1, REVERSE 2, STOP 4) and key coils 35..37
// (ESC 1, OK 2, RESET 4), one data byte each.
inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_REMOTE_MOTOR{mb_WR_MULTI_COILS, 32, 6};
inline constexpr tessel_TerminalBlock TESSEL_TERMINAL_BLOCK_REMOTE_KEYS{mb_WR_MULTI_COILS, 35, 3};

// Words of a chart block: the x-interval in ms, then 70 samples.
inline constexpr int TESSEL_CHART_BLOCK_WORDS = 71;
inline constexpr int TESSEL_CHART_SAMPLES = 70;

// A request ready to send, and the length of a complete reply to it.
struct tessel_TerminalRequest {
    mb_Frame frame;
    int expectedBytes = 0;
};

// Builds the request for a block on the given link kind (mb_MB_TYPE_RTU or mb_MB_TYPE_TCP).
// A coil write carries its one data byte in `data`; reads carry none.
tessel_TerminalRequest tessel_buildTerminalRequest(const mb_MbClass &mb, int mbType,
                                                   const tessel_TerminalBlock &block,
                                                   std::span<const std::uint8_t> data = {});

// The test of the two reads made when the worker starts: the byte count must be twice the
// register count. Given the request that was sent, the reply must answer that request.
bool tessel_startupReplyPassed(const mb_MbClass &mb, int mbType, const tessel_TerminalBlock &block,
                               const mb_Reply &reply, mb_ByteView request = {});

// The test of the reads and writes of the polling cycle (no byte-count test); a coil write's
// acknowledgement must echo the request's start and count.
bool tessel_cycleReplyPassed(const mb_MbClass &mb, int mbType, const tessel_TerminalBlock &block,
                             const mb_Reply &reply, mb_ByteView request = {});

// The reply without its frame: serial, bytes 3 up to the CRC; Ethernet, bytes 9 on. A reply
// too short to hold its frame has no payload.
std::optional<mb_Bytes> tessel_stripReply(int mbType, const mb_Reply &reply);

// Tests a reply and strips it only when it passed; nothing is taken from a failed reply.
std::optional<mb_Bytes> tessel_startupPayload(const mb_MbClass &mb, int mbType,
                                              const tessel_TerminalBlock &block,
                                              const mb_Reply &reply, mb_ByteView request = {});
std::optional<mb_Bytes> tessel_cyclePayload(const mb_MbClass &mb, int mbType,
                                            const tessel_TerminalBlock &block,
                                            const mb_Reply &reply, mb_ByteView request = {});

// Big-endian words of a register payload; an odd last byte is not a word.
std::vector<int> tessel_payloadWords(std::span<const std::uint8_t> payload);

// ASCII text of a register payload: bytes above 127 are dropped, then the trailing run of
// blanks, tabs, CR, LF and NUL is removed. The version text and the result string read so.
std::string tessel_decodeTerminalText(std::span<const std::uint8_t> payload);

// The terminal serves a controller whose version text contains ".36" or ".37".
bool tessel_versionAccepted(std::string_view versionText);

// Torque unit of the controller with the caption of the charts' torque axis.
struct tessel_ChartTUnit {
    int code;
    std::string caption;
    bool operator==(const tessel_ChartTUnit &) const = default;
};

// Codes 0..3 (Nm, kgf.cm, lbf.in, ozf.in); any other code refuses the controller.
std::optional<tessel_ChartTUnit> tessel_decodeTorqueUnit(int word);

// Only the value 1 reports a new result.
bool tessel_resultReady(int word);

// State of lamps 0..count-1 from a bit payload, packed eight to a byte, bit 0 first. A lamp
// whose byte lies beyond the payload has no state (it keeps its colour).
std::vector<std::optional<bool>> tessel_decodeBits(std::span<const std::uint8_t> payload, int count);
