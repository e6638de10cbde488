#pragma once
// A controller link that answers from a list, for the worker's reads tested without a link:
// it records each frame sent and each pause, and an empty entry makes the exchange throw as a
// failing port or socket does.
#include "terminal/ChartRead.h"
#include "terminal/TerminalStartup.h"

#include <QByteArray>
#include <QStringList>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct ScriptedLink {
    std::deque<std::optional<mb_Reply>> replies;   // empty optional: the exchange throws
    std::vector<QByteArray> sent;                  // frames as upper-case hex, blank-separated
    QStringList events;                            // "x" exchange, "p" pause
    int pauses = 0;
    std::string failure = "Connection reset by peer";   // what a failing exchange throws

    tessel_Exchange exchange()
    {
        return [this](const mb_Bytes &frame, int) -> mb_Reply {
            events << "x";
            sent.push_back(QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()))
                               .toHex(' ')
                               .toUpper());
            if (replies.empty())
                return mb_Bytes{};
            const std::optional<mb_Reply> next = replies.front();
            replies.pop_front();
            if (!next)
                throw std::runtime_error(failure);
            return *next;
        };
    }
    tessel_Pause pause()
    {
        return [this] {
            ++pauses;
            events << "p";
        };
    }
};
