/*
 * Connects this process to the outside SQL monitor program over a QLocalSocket and hands it
 * statement lines without waiting on a slow reader. A replaceable factory, guarded by its own
 * mutex, decides which TSQLMonitorLink NewSQLMonitorLink returns. Without a factory it builds a
 * TLocalSQLMonitorLink on the socket that SQLMonitorSocketName names. Register connects, checks
 * the peer's user, sends the register frame and pumps ReadFrames until a flags frame arrives;
 * after that, readyRead keeps feeding ReadFrames. AddStatement writes line frames and counts those
 * that would overflow the pending buffer.
 */
#include "dataaccess/ora/SQLMonitorLink.h"

#include <QDeadlineTimer>
#include <mutex>

#include "platform/Environment.h"
#include "platform/Process.h"

namespace calvora {

namespace {

// Function-local statics, so the mutex and the factory exist before the first caller uses them,
// whatever order files are initialized in.
std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

TSQLMonitorLinkFactory& Factory() {
  static TSQLMonitorLinkFactory factory;
  return factory;
}

// What one read takes from the socket at most, so that a program that
// floods the link cannot make it buffer without limit.
constexpr qint64 kReadChunk = 64 * 1024;

}  // namespace

TSQLMonitorLinkFactory SetSQLMonitorLinkFactory(TSQLMonitorLinkFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  // The swap installs the new factory and leaves the old one in |factory|, which is returned. An
  // empty function makes NewSQLMonitorLink fall back to the local socket.
  std::swap(Factory(), factory);
  return factory;
}

std::unique_ptr<TSQLMonitorLink> NewSQLMonitorLink() {
  TSQLMonitorLinkFactory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // The factory is copied under the lock and called outside it, so a factory that itself calls
    // SetSQLMonitorLinkFactory cannot deadlock.
    factory = Factory();
  }
  if (factory) return factory();
  return std::make_unique<TLocalSQLMonitorLink>();
}

std::string SQLMonitorSocketName() {
  auto name = TEnvironment::System().Get(kSQLMonitorSocketVariable);
  return name && !name->empty() ? *name : std::string(kSQLMonitorSocketName);
}

TLocalSQLMonitorLink::TLocalSQLMonitorLink(std::string socketName)
    : socketName_(std::move(socketName)) {
  // Capping the read buffer at kReadChunk keeps QLocalSocket from pulling in more than one chunk
  // ahead of ReadFrames.
  socket_.setReadBufferSize(kReadChunk);
  connect(&socket_, &QLocalSocket::readyRead, this, [this] { ReadFrames(); });
}

TLocalSQLMonitorLink::~TLocalSQLMonitorLink() {
  if (!On()) return;
  // Lines dropped since the last frame was written would otherwise never be reported to the
  // program.
  if (dropped_) socket_.write(QByteArray::fromStdString(EncodeMonitorDropped(dropped_)));
  QDeadlineTimer deadline(kReleaseWaitMs);
  while (socket_.bytesToWrite() > 0 && socket_.state() == QLocalSocket::ConnectedState &&
         !deadline.hasExpired())
    socket_.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
  // Whatever is still waiting stays unsaid: closing must not wait for a
  // program that stopped reading.
  socket_.abort();
}

bool TLocalSQLMonitorLink::On() const {
  return registered_ && socket_.state() == QLocalSocket::ConnectedState;
}

void TLocalSQLMonitorLink::Off() {
  registered_ = false;
  socket_.abort();
}

bool TLocalSQLMonitorLink::Register(const std::string& clientName, TFlagsCallback flags) {
  // A second Register, or one made while a connection attempt is under way, is refused rather than
  // reconnecting.
  if (registered_ || socket_.state() != QLocalSocket::UnconnectedState) return false;
  socket_.connectToServer(QString::fromStdString(socketName_));
  if (!socket_.waitForConnected(kConnectWaitMs)) {
    socket_.abort();
    return false;
  }
  // Another user's program must not learn this one's statements.
  if (!LocalPeerIsCurrentUser(static_cast<intptr_t>(socket_.socketDescriptor()))) {
    socket_.abort();
    return false;
  }
  flags_ = std::move(flags);
  socket_.write(
      QByteArray::fromStdString(EncodeMonitorFrame(TMonitorFrameType::kRegister, clientName)));
  socket_.flush();
  QDeadlineTimer deadline(kRegisterWaitMs);
  for (;;) {
    // Frames may already sit in the socket from an earlier read, so they are parsed before any
    // wait. A broken frame has already turned the link off.
    if (!ReadFrames()) return false;
    if (flagsSeen_) break;
    if (deadline.hasExpired() ||
        !socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      Off();
      return false;
    }
  }
  // registered_ is set only after a flags frame has arrived, so On() stays false until then, and
  // AddStatement neither sends nor counts anything.
  registered_ = true;
  return true;
}

bool TLocalSQLMonitorLink::ReadFrames() {
  while (socket_.bytesAvailable() > 0) {
    QByteArray bytes = socket_.read(kReadChunk);
    // An empty read ends the loop even while bytesAvailable is positive, so it cannot spin.
    if (bytes.isEmpty()) break;
    reader_.Feed(bytes.constData(), static_cast<size_t>(bytes.size()));
    TMonitorFrame frame;
    while (reader_.Next(frame)) {
      uint32_t traceFlags = 0, options = 0;
      // Frames of other types are skipped, and so are flags frames whose payload does not decode.
      if (frame.type == static_cast<char>(TMonitorFrameType::kFlags) &&
          DecodeMonitorFlags(frame.payload, traceFlags, options)) {
        flagsSeen_ = true;
        if (flags_) flags_(traceFlags, options);
      }
    }
    if (reader_.Broken()) {
      Off();
      return false;
    }
  }
  return true;
}

void TLocalSQLMonitorLink::AddStatement(const std::string& text) {
  if (!On()) return;
  std::string frame;
  // A text of kMaxMonitorFrame bytes or more leaves |frame| empty. The empty frame is then counted
  // as dropped below instead of being sent.
  if (text.size() < kMaxMonitorFrame) frame = EncodeMonitorFrame(TMonitorFrameType::kLine, text);
  // What waits from earlier goes first, as far as it goes without waiting.
  socket_.flush();
  // The connection is checked again after the flush, before anything is written.
  if (!On()) return;
  if (frame.empty() ||
      socket_.bytesToWrite() + static_cast<int64_t>(frame.size()) > kMaxPendingBytes) {
    ++dropped_;
    return;
  }
  if (dropped_) {
    // The count goes out ahead of the line, so the program learns of the gap in the order it
    // happened.
    socket_.write(QByteArray::fromStdString(EncodeMonitorDropped(dropped_)));
    dropped_ = 0;
  }
  socket_.write(frame.data(), static_cast<qint64>(frame.size()));
  socket_.flush();
}

}  // namespace calvora
