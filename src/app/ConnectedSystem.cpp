/*
 * Guards one shared snapshot with a mutex: readers leave holding their own reference, and writers
 * take turns, so no update is lost.
 */
#include "app/ConnectedSystem.h"

#include <mutex>

namespace {

std::mutex recordMutex;
std::shared_ptr<const tessel_ConnectedSystem> record = std::make_shared<tessel_ConnectedSystem>();

} // namespace

std::shared_ptr<const tessel_ConnectedSystem> tessel_ConnectedSystemData()
{
    std::lock_guard lock(recordMutex);
    return record;
}

void tessel_UpdateConnectedSystemData(const std::function<void(tessel_ConnectedSystem &)> &change)
{
    std::lock_guard lock(recordMutex);
    auto next = std::make_shared<tessel_ConnectedSystem>(*record);
    // Runs with the mutex held, so `change` must not call these functions; if it throws, the old
    // record stays.
    change(*next);
    record = std::move(next);
}

void tessel_NewConnectedSystemData()
{
    std::lock_guard lock(recordMutex);
    record = std::make_shared<tessel_ConnectedSystem>();
}
