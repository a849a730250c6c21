/*
 * An accept thread polls the listening socket and hands each accepted socket to ServeConnection on
 * a thread of its own. Those threads call back into NextConnectReply, ServerCall and Capture,
 * which share mutex_ with the test-side setters.
 */
#include "testing/net-server/NetServer.h"

#include "platform/Exception.h"

namespace calvora::netserver {

TNetServer::TNetServer(TServerOptions options) : options_(std::move(options)) {}

TNetServer::~TNetServer() {
  Stop();
}

void TNetServer::Start() {
  // A second Start while the server is listening does nothing.
  if (listen_) return;
  stopping_ = false;
  listen_ = TListenSocket::Create(options_.address, options_.port);
  // Kept so that Server names the actual port, the one the system picked when options_.port is 0.
  port_ = listen_->Port();
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void TNetServer::Stop() {
  stopping_ = true;
  // The accept thread is joined before the connection threads are taken, so no thread is added to
  // the list after the swap.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threads.swap(connectionThreads_);
  }
  for (std::thread& t : threads)
    t.join();
  if (listen_) listen_->Close();
  listen_.reset();
}

std::string TNetServer::Server(const std::string& sid) const {
  return options_.address + ":" + std::to_string(port_) + ":" + sid;
}

void TNetServer::AcceptLoop() {
  while (!stopping_) {
    std::unique_ptr<TWinSocket> client;
    try {
      // The short timeout lets the loop check stopping_ again between waits.
      client = listen_->Accept(50);
    } catch (const ESocketError&) {
      continue;  // nobody came, or a client that gave up at once
    }
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    connectionThreads_.emplace_back([this, socket = std::move(client)]() mutable {
      ServeConnection(*this, std::move(socket));
    });
  }
}

void TNetServer::ScriptConnectReplies(std::vector<TConnectReply> replies) {
  std::lock_guard<std::mutex> lock(mutex_);
  connectReplies_.assign(replies.begin(), replies.end());
}

TConnectReply TNetServer::NextConnectReply() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (connectReplies_.empty()) return {};
  TConnectReply reply = connectReplies_.front();
  connectReplies_.pop_front();
  return reply;
}

void TNetServer::FailAfter(int calls, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Example: calls 1 sets failIn_ to 0, so the next call fails, and calls 3 lets two calls pass
  // first. A code or a count of 0 or less disarms with -1.
  failIn_ = code > 0 && calls > 0 ? calls - 1 : -1;
  failCode_ = code;
}

void TNetServer::ServerCall(bool& fatal) {
  int code = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failIn_ == 0) code = failCode_;
    // After the failure fires, failIn_ drops to -1 and stays there, so each arming fails one call
    // only.
    if (failIn_ >= 0) --failIn_;
  }
  if (!code) return;
  fatal = standin::EndsConnection(code);
  standin::Fail(code);
}

void TNetServer::SetCapture(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  capture_ = on;
}

void TNetServer::Capture(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (capture_) captured_.append(bytes);
}

std::string TNetServer::Captured() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return captured_;
}

standin::ServerSettings TNetServer::EngineSettings() const {
  standin::ServerSettings settings;
  settings.version = options_.version;
  return settings;
}

}  // namespace calvora::netserver
