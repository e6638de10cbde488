#pragma once
// The connected-system record: who the last complete scan found on the other end of the link.
//
// The record is never changed in place: every change builds a new record and swaps it in, so a
// worker that took the record keeps a consistent copy, and every user reads the shared record
// at the moment of use. No controller counts as connected while `guestPwEnable` is unset.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct tessel_ConnectedSystem {
    std::optional<std::int64_t> screwdriverModel;   // input 125, a position in the model list
    std::optional<std::int64_t> screwdriverSN;      // inputs 126 (high word) and 127
    std::optional<std::int64_t> fatC;               // input 128
    std::optional<QString> controllerSN;
    std::optional<QString> controllerVersion;
    std::optional<QString> stationName;
    std::optional<std::int64_t> guestPwEnable;      // holding 7364; set last by a complete scan
    std::optional<std::int64_t> guestPwValue;       // holding 7363

    bool connected() const { return guestPwEnable.has_value(); }
};

// The current record; any thread.
std::shared_ptr<const tessel_ConnectedSystem> tessel_ConnectedSystemData();
// Replaces the record with a copy changed by `change`; any thread.
void tessel_UpdateConnectedSystemData(const std::function<void(tessel_ConnectedSystem &)> &change);
// Replaces the record with a new one whose keys are all unset (start-up and every reset).
void tessel_NewConnectedSystemData();
