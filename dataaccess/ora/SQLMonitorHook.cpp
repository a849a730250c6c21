/*
 * Keeps the process-wide list of monitor pointers, guarded by one mutex, and hands notices to its
 * members in the order they were added.
 */
#include "dataaccess/ora/SQLMonitorHook.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace calvora {

namespace {

std::mutex& HooksMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<TSQLMonitorHook*>& Hooks() {
  static std::vector<TSQLMonitorHook*> hooks;
  return hooks;
}

}  // namespace

void AddSQLMonitorHook(TSQLMonitorHook* hook) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  Hooks().push_back(hook);
}

void RemoveSQLMonitorHook(TSQLMonitorHook* hook) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  auto& hooks = Hooks();
  hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
}

namespace detail {

void ForEachSQLMonitorHook(void (*visit)(TSQLMonitorHook&, void*), void* context) {
  // Visiting a copy outside the lock lets a monitor add or remove monitors during a notice; one
  // removed meanwhile still gets this notice.
  std::vector<TSQLMonitorHook*> hooks;
  {
    std::lock_guard<std::mutex> lock(HooksMutex());
    hooks = Hooks();
  }
  for (TSQLMonitorHook* hook : hooks)
    visit(*hook, context);
}

}  // namespace detail

}  // namespace calvora
