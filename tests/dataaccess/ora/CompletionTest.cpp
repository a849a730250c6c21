/*
 * Tests TOCICompletionReceiver. Run takes work that runs on another thread, a completion callback
 * and an optional error callback. The tests expect the completion callback on the receiver's own
 * thread, delivered through the event loop, and the error after it. Errors with no callback go to
 * the handler set process-wide by SetAsyncErrorHandler, and a receiver destroyed before delivery
 * drops its report. ProcessUntil pumps events so that these reports can arrive.
 */
#include "dataaccess/ora/OCICompletion.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <stdexcept>
#include <string>
#include <vector>

namespace calvora {
namespace {

// Runs the event loop until |done| holds or a generous limit passes.
template <typename Condition>
bool ProcessUntil(Condition done) {
  QElapsedTimer timer;
  timer.start();
  // The ten-second limit keeps a lost report from hanging the test, and the final check of done()
  // tells the caller whether it arrived in time.
  while (!done() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(CompletionReceiver, ReportsOnItsOwnThreadCompletionFirstThenTheError) {
  TOCICompletionReceiver receiver;
  std::vector<std::string> events;
  QThread* workThread = nullptr;
  receiver.Run(
      [&] {
        workThread = QThread::currentThread();
        throw std::runtime_error("ORA-01013: user requested cancel");
      },
      [&] {
        events.push_back(QThread::currentThread() == receiver.thread() ? "done here" : "done");
      },
      [&](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          events.push_back(e.what());
        }
      });
  ASSERT_TRUE(ProcessUntil([&] { return events.size() == 2; }));
  EXPECT_NE(workThread, receiver.thread());
  EXPECT_EQ(events, (std::vector<std::string>{"done here", "ORA-01013: user requested cancel"}));
  // Once both reports have been given, the receiver counts no work as running.
  EXPECT_EQ(receiver.Running(), 0);
}

TEST(CompletionReceiver, ErrorsWithoutAHandlerGoToTheProcessWideOne) {
  std::string shown;
  auto previous = TOCICompletionReceiver::SetAsyncErrorHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      shown = e.what();
    }
  });
  TOCICompletionReceiver receiver;
  receiver.Run([] { throw std::runtime_error("lost"); }, nullptr);
  EXPECT_TRUE(ProcessUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown, "lost");
  // Puts back the earlier handler so that later tests are not left with one that writes into this
  // test's finished local.
  TOCICompletionReceiver::SetAsyncErrorHandler(previous);
}

TEST(CompletionReceiver, AReceiverDestroyedFirstDropsTheReport) {
  bool done = false;
  {
    TOCICompletionReceiver receiver;
    receiver.Run([] {}, [&] { done = true; });
  }
  // Twenty short rounds of the event loop give a queued report every chance to arrive, so done
  // staying false shows that the report was dropped.
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(done);
}

}  // namespace
}  // namespace calvora
