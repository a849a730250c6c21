// The link of an SQL monitor to the outside SQL monitor program: register
// under the program's name, learn the trace flags the program wants, hand
// it lines. The wire is in SQLMonitorProtocol.h.
//
// A program that is not there, not answering or gone is no error: the link
// is simply off. Handing over a line never waits for the program: lines
// wait in a buffer of at most kMaxPendingBytes and, when it is full, are
// dropped and counted; the count goes to the program before the next line
// that fits. At release the link waits at most kReleaseWaitMs for the
// buffer to drain, so that a short-lived program's last lines get out.
//
// A link belongs to the thread that made it.
#pragma once

#include <QLocalSocket>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dataaccess/ora/SQLMonitorProtocol.h"

namespace calvora {

class TSQLMonitorLink {
 public:
  // Called with the program's trace flags and option set.
  using TFlagsCallback = std::function<void(uint32_t traceFlags, uint32_t options)>;

  virtual ~TSQLMonitorLink() = default;
  // Registers with the program under |clientName|. |flags| is called with
  // the program's flags before this returns, and again whenever the
  // program changes them. False when no program answers.
  virtual bool Register(const std::string& clientName, TFlagsCallback flags) = 0;
  // Hands one line to the program; nothing when the link is off.
  virtual void AddStatement(const std::string& text) = 0;
};

// The links that monitors make from now on; a null factory restores the
// local socket. Returns the previous factory.
using TSQLMonitorLinkFactory = std::function<std::unique_ptr<TSQLMonitorLink>()>;
TSQLMonitorLinkFactory SetSQLMonitorLinkFactory(TSQLMonitorLinkFactory factory);
std::unique_ptr<TSQLMonitorLink> NewSQLMonitorLink();

// CALVORA_SQL_MONITOR when set and not empty, else "calvora-sql-monitor".
std::string SQLMonitorSocketName();

class TLocalSQLMonitorLink : public QObject, public TSQLMonitorLink {
  Q_OBJECT

 public:
  static constexpr int64_t kMaxPendingBytes = 4 << 20;
  static constexpr int kConnectWaitMs = 1000;
  static constexpr int kRegisterWaitMs = 3000;
  static constexpr int kReleaseWaitMs = 2000;

  explicit TLocalSQLMonitorLink(std::string socketName = SQLMonitorSocketName());
  ~TLocalSQLMonitorLink() override;

  bool Register(const std::string& clientName, TFlagsCallback flags) override;
  void AddStatement(const std::string& text) override;

  bool On() const;
  // Bytes handed over and not yet written to the socket.
  int64_t PendingBytes() const { return socket_.bytesToWrite(); }
  // Lines dropped and not yet told to the program.
  uint32_t Dropped() const { return dropped_; }

 private:
  // Takes what the program sent; false when it broke the conversation
  // (the link is then off).
  bool ReadFrames();
  void Off();

  std::string socketName_;
  QLocalSocket socket_;
  TMonitorFrameReader reader_;
  TFlagsCallback flags_;
  bool flagsSeen_ = false;
  bool registered_ = false;
  uint32_t dropped_ = 0;
};

}  // namespace calvora
