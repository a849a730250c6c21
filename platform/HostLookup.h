// Host-name lookup with a time limit, shared by the socket implementations.
// The system's resolver cannot be cancelled, so the lookup runs on a thread
// of its own; one that outlasts the limit is left to end there, and its
// result is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace calvora {

// An IPv4 address in network byte order.
using TIPv4Address = uint32_t;

// Calls |lookup| with |host| and returns its address, or nothing when it has
// not returned within |milliseconds| (0 waits for ever). An exception that
// |lookup| raises in time is raised here.
std::optional<TIPv4Address> LookUpHostWithin(
    const std::string& host, int milliseconds,
    std::function<TIPv4Address(const std::string& host)> lookup);

}  // namespace calvora
