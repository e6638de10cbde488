#pragma once
// The terminal's red line about the link to the controller: while the link is down it tells
// since when and when the last reconnection was tried; once it is back it tells between which
// times it was lost, until the next loss or the next opening of the terminal.
//
// The polling worker updates it at the top of every pass and is its only writer while it runs;
// the window posts the text when it changes.

#include <functional>
#include <optional>
#include <string>

// Local date and time to the whole second, "yyyy-MM-dd HH:mm:ss". Tests give fixed texts.
using tessel_TimeTextSource = std::function<std::string()>;
std::string tessel_connectionTimeNow();

struct tessel_ConnectionNotice {
    std::optional<std::string> connection_interrupted_datetime;   // first failed check of a loss
    std::optional<std::string> connection_regained_datetime;      // latest failed check
    std::string text;   // what the red line shows

    // Each opening of the terminal starts with no loss and an empty line.
    void reset() { *this = tessel_ConnectionNotice(); }
};

// One check: linkUp from the link's status, ethernet when that interface is selected.
// Returns true when the text changed.
bool _update_connectionError_label(tessel_ConnectionNotice &notice, bool linkUp, bool ethernet,
                                   const tessel_TimeTextSource &now = tessel_connectionTimeNow);
