// "--monitor" on the command line of a calvora-db command: while a
// TMonitorScope lives, an active SQL monitor hands every line of the
// command's sessions and statements to the outside monitor program
// (`calvora-db monitor`), when one listens. A command turns it on with
//   TMonitorScope monitor(args);
// before it makes its session, with |args| a copy of its arguments that it
// reads afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace calvora {
class TOraSQLMonitor;
}

namespace calvora::tool {

class TMonitorScope {
 public:
  // Takes every "--monitor" out of |args|.
  explicit TMonitorScope(std::vector<std::string>& args);
  ~TMonitorScope();
  TMonitorScope(const TMonitorScope&) = delete;
  TMonitorScope& operator=(const TMonitorScope&) = delete;

 private:
  std::unique_ptr<TOraSQLMonitor> monitor_;
};

}  // namespace calvora::tool
