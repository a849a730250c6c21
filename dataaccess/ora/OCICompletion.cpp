/*
 * Runs each piece of work on its own detached thread and hands the outcome back to the receiver's
 * thread through a queued Qt call. running_ counts workers whose report has not yet been handled
 * there; threads_ counts worker threads still posting, and the destructor waits on it. Errors go
 * to the caller's handler or else to one process-wide handler.
 */
#include "dataaccess/ora/OCICompletion.h"

#include <QMetaObject>
#include <QPointer>
#include <cstdio>
#include <thread>
#include <utility>

namespace calvora {

namespace {

void WriteError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown error\n");
  }
}

TOCICompletionReceiver::TErrorHandler& AsyncErrorHandler() {
  // A function-local static, made on first use; SetAsyncErrorHandler swaps it.
  static TOCICompletionReceiver::TErrorHandler handler = WriteError;
  return handler;
}

}  // namespace

TOCICompletionReceiver::TOCICompletionReceiver() = default;

TOCICompletionReceiver::~TOCICompletionReceiver() {
  while (threads_ > 0)
    std::this_thread::yield();
}

void TOCICompletionReceiver::Run(TWork work, TDone done, TErrorHandler onError) {
  ++running_;
  ++threads_;
  // Goes null when the receiver is destroyed, which the queued report checks before touching it.
  QPointer<TOCICompletionReceiver> self(this);
  std::thread([this, self, work = std::move(work), done = std::move(done),
               onError = std::move(onError)]() mutable {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // The report is queued to the receiver's thread; a receiver destroyed
    // meanwhile drops it.
    QMetaObject::invokeMethod(
        this,
        [self, done = std::move(done), onError = std::move(onError), error]() {
          if (!self) return;
          --self->running_;
          if (done) done();
          if (error) (onError ? onError : AsyncErrorHandler())(error);
        },
        Qt::QueuedConnection);
    // Counted down only after the report is queued, so the destructor cannot finish while this
    // thread still uses the receiver.
    --threads_;
  }).detach();
}

TOCICompletionReceiver::TErrorHandler TOCICompletionReceiver::SetAsyncErrorHandler(
    TErrorHandler handler) {
  // An empty handler brings back the default.
  if (!handler) handler = WriteError;
  return std::exchange(AsyncErrorHandler(), std::move(handler));
}

}  // namespace calvora
