/*
 * Turns on an SQL monitor only when "--monitor" was among the arguments; the destructor is defined
 * here, where TOraSQLMonitor is a complete type for the unique_ptr.
 */
#include "tools/calvora-db/MonitorScope.h"

#include "dataaccess/ora/OraSQLMonitor.h"
#include "tools/calvora-db/Command.h"

namespace calvora::tool {

TMonitorScope::TMonitorScope(std::vector<std::string>& args) {
  if (!TakeFlag(args, "--monitor")) return;
  monitor_ = std::make_unique<TOraSQLMonitor>();
  monitor_->SetOptions(moSQLMonitor);
  monitor_->SetActive(true);
}

TMonitorScope::~TMonitorScope() = default;

}  // namespace calvora::tool
