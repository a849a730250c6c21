// The receiver of statements that run on worker threads: a hidden object on
// the thread that made it (the GUI thread). A worker reports completion,
// and then any error it met, to this object; both are handled here, in the
// receiver's thread, never in the worker's.
#pragma once

#include <QObject>
#include <atomic>
#include <exception>
#include <functional>

namespace calvora {

class TOCICompletionReceiver : public QObject {
  Q_OBJECT

 public:
  using TWork = std::function<void()>;
  using TDone = std::function<void()>;
  using TErrorHandler = std::function<void(std::exception_ptr error)>;

  TOCICompletionReceiver();
  // Waits for running workers, whose reports then go nowhere.
  ~TOCICompletionReceiver() override;

  // Runs |work| on a new thread. When it ends, |done| runs on this object's
  // thread; then, if |work| raised, |onError| gets the error there (by
  // default the process-wide handler of SetAsyncErrorHandler).
  void Run(TWork work, TDone done, TErrorHandler onError = nullptr);
  // Workers started and not yet reported.
  int Running() const { return running_; }

  // How errors of finished workers are shown when the caller gave no
  // handler; returns the previous one. The default writes the message to
  // standard error.
  static TErrorHandler SetAsyncErrorHandler(TErrorHandler handler);

 private:
  std::atomic<int> running_{0};
  std::atomic<int> threads_{0};
};

}  // namespace calvora
