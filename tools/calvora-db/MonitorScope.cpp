#include "tools/calvora-db/MonitorScope.h"

#include <algorithm>

#include "dataaccess/ora/OraSQLMonitor.h"

namespace calvora::tool {

TMonitorScope::TMonitorScope(std::vector<std::string>& args) {
  auto end = std::remove(args.begin(), args.end(), "--monitor");
  if (end == args.end()) return;
  args.erase(end, args.end());
  monitor_ = std::make_unique<TOraSQLMonitor>();
  monitor_->SetOptions(moSQLMonitor);
  monitor_->SetActive(true);
}

TMonitorScope::~TMonitorScope() = default;

}  // namespace calvora::tool
