/*
 * Decides whether the terminal may run on the connected controller. The version text is read and
 * judged first, and the torque unit is requested only once the version is accepted; the first
 * failure ends the sequence with a verdict. Both reads share one retry loop, which tells apart a
 * link that throws, a link that stays silent and a reply that fails its test. The verdict is then
 * turned into a message box, or into none.
 */
#include "terminal/TerminalStartup.h"

#include <exception>

namespace {

// Fills the "{}" places in order; a value that itself holds "{}" is not filled again.
std::string filled(const std::string &text, std::initializer_list<std::string> values)
{
    std::string out;
    std::size_t from = 0;
    for (const std::string &value : values) {
        // Searches the template and not the output, which is why inserted values are never
        // scanned. With "a {} b {}" and the values 1 and 2, the places are found at 2 and 7 and
        // the result is "a 1 b 2".
        const std::size_t at = text.find("{}", from);
        // Surplus values are ignored. With too few values the remaining "{}" stay in the text,
        // copied by the final append.
        if (at == std::string::npos)
            break;
        out += text.substr(from, at - from) + value;
        from = at + 2;
    }
    return out + text.substr(from);
}

} // namespace

tessel_StartupRead tessel_readStartupBlock(const mb_MbClass &mb, int mbType,
                                           const tessel_TerminalBlock &block,
                                           const tessel_Exchange &exchange, const tessel_Pause &pause)
{
    tessel_StartupRead read;
    int failed = 0;
    // Only a reply that arrives and fails its test is retried. An exception or a missing reply
    // returns at once, whatever number of tries is left.
    while (failed < tessel_TERMINAL_ERRMAX) {
        const tessel_TerminalRequest request = tessel_buildTerminalRequest(mb, mbType, block);
        // Counted before the exchange, so an attempt that throws is included: an exception on the
        // first try leaves attempts at 1.
        ++read.attempts;
        mb_Reply reply;
        try {
            reply = exchange(request.frame.aduBuf, request.expectedBytes);
        } catch (const std::exception &e) {
            read.status = tessel_StartupReadStatus::Raised;
            read.error = e.what();
            return read;
        }
        // The pause is optional. It follows every exchange that returns, even one without a reply
        // or the last one, but not one that throws.
        if (pause)
            pause();
        // Must be checked before the payload: tessel_startupPayload also gives nullopt for a
        // missing reply, which would then count as a failed test and be retried.
        if (!reply) {
            read.status = tessel_StartupReadStatus::NoReply;
            return read;
        }
        if (const auto payload = tessel_startupPayload(mb, mbType, block, reply, request.frame.aduBuf)) {
            read.status = tessel_StartupReadStatus::Passed;
            read.payload = *payload;
            return read;
        }
        ++failed;
    }
    read.status = tessel_StartupReadStatus::Failed;
    return read;
}

tessel_StartupResult tessel_terminalStartup(const mb_MbClass &mb, int mbType,
                                            const tessel_Exchange &exchange, const tessel_Pause &pause)
{
    tessel_StartupResult result;
    // A throwing or silent link means the same for either read, so only a failed test takes the
    // verdict the caller passes. The result is returned with what it already holds, so a refusal
    // at the unit read still carries the version text.
    auto refusedBy = [&result](tessel_StartupReadStatus status, tessel_StartupVerdict failed) {
        switch (status) {
        case tessel_StartupReadStatus::Raised:
            result.verdict = tessel_StartupVerdict::ConnectionInterrupted;
            break;
        case tessel_StartupReadStatus::NoReply:
            result.verdict = tessel_StartupVerdict::NoReply;
            break;
        default:
            result.verdict = failed;
            break;
        }
        return result;
    };

    const tessel_StartupRead version =
        tessel_readStartupBlock(mb, mbType, TESSEL_TERMINAL_BLOCK_VERSION, exchange, pause);
    if (version.status != tessel_StartupReadStatus::Passed)
        return refusedBy(version.status, tessel_StartupVerdict::VersionReadFailed);
    // Stored before it is judged, because the incompatibility box quotes it.
    result.versionText = tessel_decodeTerminalText(version.payload);
    if (!tessel_versionAccepted(result.versionText)) {
        result.verdict = tessel_StartupVerdict::VersionIncompatible;
        return result;
    }

    const tessel_StartupRead unit =
        tessel_readStartupBlock(mb, mbType, TESSEL_TERMINAL_BLOCK_TORQUE_UNIT, exchange, pause);
    if (unit.status != tessel_StartupReadStatus::Passed)
        return refusedBy(unit.status, tessel_StartupVerdict::UnitsFailed);
    const std::vector<int> words = tessel_payloadWords(unit.payload);
    // The empty check protects words[0]. A code outside 0 to 3, such as 4, also leaves the unit
    // unset and ends in the same verdict as a failed read.
    result.unit = words.empty() ? std::nullopt : tessel_decodeTorqueUnit(words[0]);
    if (!result.unit)
        result.verdict = tessel_StartupVerdict::UnitsFailed;
    // Success writes no verdict: the result keeps the one it was constructed with.
    return result;
}

std::optional<tessel_StartupRefusalBox> tessel_startupRefusalBox(const tessel_StartupResult &result,
                                                                 const std::string &versionsString)
{
    const std::string title = "Communication Error";
    switch (result.verdict) {
    case tessel_StartupVerdict::ConnectionInterrupted:
        return tessel_StartupRefusalBox{title,
                                        "Connection interrupted, please check your connection.\nExiting now."};
    case tessel_StartupVerdict::VersionReadFailed:
        return tessel_StartupRefusalBox{
            title, filled("Failed to get Controller Data.\nYou may have a controller version "
                          "incompatible with this Tessel version:\n{}",
                          {versionsString})};
    case tessel_StartupVerdict::VersionIncompatible:
        return tessel_StartupRefusalBox{
            title, filled("The connected controller version is {}.\nIt is incompatible with "
                          "this Tessel version:\n{}",
                          {result.versionText, versionsString})};
    case tessel_StartupVerdict::UnitsFailed:
        return tessel_StartupRefusalBox{
            title, filled("Failed to get Measurement Units Data from controller.\nYou may have a "
                          "controller version incompatible with this Tessel version:\n{}",
                          {versionsString})};
    case tessel_StartupVerdict::Accepted:
    // A silent controller gives no box, just like an accepted one, so the caller has to look at
    // the verdict to tell them apart.
    case tessel_StartupVerdict::NoReply:
        break;
    }
    return std::nullopt;
}
