/*
 * Turns each link check into the red line's text, using the two times kept in the notice. Failed
 * checks move the times on; the first good check after a loss puts both into a closing sentence
 * and ends the loss, and later good checks leave the text alone.
 */
#include "terminal/ConnectionNotice.h"

#include <array>
#include <ctime>

namespace {

std::string filled(std::string text, const std::string &a, const std::string &b, const std::string &c)
{
    // Each turn fills the first {} still left, so the values go in by order. The text needs three
    // of them: with none left to find, replace throws std::out_of_range.
    for (const std::string *value : {&a, &b, &c}) {
        const std::size_t at = text.find("{}");
        text.replace(at, 2, *value);
    }
    return text;
}

} // namespace

std::string tessel_connectionTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 64> buf{};
    // Digits only: the form does not follow the locale.
    const std::size_t n = std::strftime(buf.data(), buf.size(), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buf.data(), n);
}

bool _update_connectionError_label(tessel_ConnectionNotice &notice, bool linkUp, bool ethernet,
                                   const tessel_TimeTextSource &now)
{
    const std::string kind = ethernet ? "ethernet" : "serial";
    const std::string before = notice.text;
    if (linkUp) {
        if (!notice.connection_interrupted_datetime)
            return false;
        notice.text = filled("Drivon {} connection was lost between {} and {}", kind,
                             *notice.connection_interrupted_datetime,
                             notice.connection_regained_datetime.value_or(std::string()));
        // An empty start time is what marks the loss as over; the other time stays until the next
        // failed check overwrites it.
        notice.connection_interrupted_datetime.reset();
    } else {
        notice.connection_regained_datetime = now();
        // Only the first failed check sets the start, so both times are equal then and drift apart
        // with later failures.
        if (!notice.connection_interrupted_datetime)
            notice.connection_interrupted_datetime = notice.connection_regained_datetime;
        notice.text = filled("Drivon {} connection lost at {}. Reconnection may take up to a minute. "
                             "Last reconnection attempt: {}",
                             kind, *notice.connection_interrupted_datetime,
                             *notice.connection_regained_datetime);
    }
    return notice.text != before;
}
