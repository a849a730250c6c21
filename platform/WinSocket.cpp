// What both socket implementations share.
#include "platform/WinSocket.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/HostLookup.h"

namespace calvora {

ESocketError::ESocketError(int code, const std::string& text, const std::string& api)
    : Exception("Windows socket error: " + text + " (" + std::to_string(code) + "), on API '" +
                api + "'"),
      code_(code) {}

TDeadline DeadlineAfter(int milliseconds) {
  if (milliseconds <= 0) return kNoDeadline;
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

int MillisecondsLeft(TDeadline deadline) {
  if (deadline == kNoDeadline) return -1;
  // Rounded up so that 0.4 ms left gives 1, not 0, which would read as passed and end a wait
  // early; for example, 1500.2 ms left gives 1501.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
          .count();
  if (left <= 0) return 0;
  // Clamped so a far deadline still fits the int that poll-style calls take.
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Runs |lookup| on a detached thread and waits up to |milliseconds|, or without limit for 0 or
// less; on time out it returns nullopt while the thread carries on and its result is dropped.
std::optional<TIPv4Address> LookUpHostWithin(
    const std::string& host, int milliseconds,
    std::function<TIPv4Address(const std::string& host)> lookup) {
  // Shared with the lookup thread, which may outlive this call.
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    TIPv4Address address = 0;
    std::exception_ptr error;
  };
  // Shared ownership keeps the state alive until both this call and the thread are done, even when
  // this call returns first on time out.
  auto pending = std::make_shared<Pending>();
  // |host| and |lookup| are captured by value because the caller's copies may be gone by the time
  // the thread runs.
  std::thread([pending, host, lookup = std::move(lookup)] {
    TIPv4Address address = 0;
    std::exception_ptr error;
    try {
      address = lookup(host);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->address = address;
    pending->error = error;
    pending->finished = true;
    pending->done.notify_all();
  }).detach();

  std::unique_lock<std::mutex> lock(pending->mutex);
  auto finished = [&] { return pending->finished; };
  if (milliseconds > 0) {
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(milliseconds), finished))
      return std::nullopt;
  } else {
    pending->done.wait(lock, finished);
  }
  // An exception from the lookup reaches the caller here as if the lookup had run on this thread.
  if (pending->error) std::rethrow_exception(pending->error);
  return pending->address;
}

}  // namespace calvora
