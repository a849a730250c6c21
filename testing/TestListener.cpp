/*
 * Builds network packets and runs a scripted listener. Each script method only appends a step to
 * steps_ and returns the listener for chaining. Start runs the steps in order on a thread, and
 * Finish joins that thread. The steps share one client connection, which EnsureClient accepts
 * lazily and which stays open until a step or Finish closes it. The first exception ends the
 * script and is kept as its error. All steps must be added before Start, since Run walks steps_ on
 * the other thread.
 */
#include "testing/TestListener.h"

#include <chrono>

#include "platform/Exception.h"

namespace calvora::testing {

namespace {

// Only the low 16 bits are written, high byte first: 0x1234 gives 0x12, then 0x34.
void AppendBigEndian16(std::string& to, unsigned value) {
  to.push_back(static_cast<char>(value >> 8 & 0xFF));
  to.push_back(static_cast<char>(value & 0xFF));
}

}  // namespace

std::string NetPacket(uint8_t type, std::string_view body) {
  std::string packet;
  // The length counts the 8-byte header too: a 3-byte body gives 11, sent as 0x00 0x0B.
  AppendBigEndian16(packet, static_cast<unsigned>(8 + body.size()));
  packet += std::string("\0\0", 2);
  packet.push_back(static_cast<char>(type));
  packet += std::string("\0\0\0", 3);
  packet += body;
  return packet;
}

std::string NetDataPacket(std::string_view payload, uint16_t dataFlags) {
  std::string body;
  AppendBigEndian16(body, dataFlags);
  body += payload;
  return NetPacket(6, body);
}

std::string NetMarkerPacket(uint8_t kind, uint8_t value) {
  std::string body{static_cast<char>(kind), '\0', static_cast<char>(value)};
  return NetPacket(12, body);
}

std::string NetRedirectPacket(std::string_view descriptor) {
  std::string body;
  // The length leaves out the zero byte appended after the text.
  AppendBigEndian16(body, static_cast<unsigned>(descriptor.size()));
  body += descriptor;
  body.push_back('\0');
  return NetPacket(5, body);
}

TestListener::TestListener() : listen_(TListenSocket::CreateLoopback()) {}

TestListener::~TestListener() {
  Finish();
}

std::string TestListener::Server(std::string_view sid) const {
  return "127.0.0.1:" + std::to_string(Port()) + ":" + std::string(sid);
}

void TestListener::EnsureClient() {
  if (client_) return;
  // Waits up to stepTimeout_ milliseconds for a connection and counts each one accepted.
  client_ = listen_->Accept(stepTimeout_);
  ++connections_;
}

bool TestListener::ReceivePacket(std::string& packet) {
  auto receiveExactly = [this](char* to, size_t count) {
    while (count > 0) {
      size_t n = client_->Receive(to, count, stepDeadline_);
      if (n == 0) return false;
      to += n;
      count -= n;
    }
    return true;
  };
  packet.assign(8, '\0');
  // A client that closes before a whole header has arrived ends the reading quietly, while one
  // that closes inside the body is an error.
  if (!receiveExactly(packet.data(), 8)) return false;
  const size_t length = static_cast<uint8_t>(packet[0]) << 8 | static_cast<uint8_t>(packet[1]);
  if (length < 8) throw Exception("client sent a packet of " + std::to_string(length) + " bytes");
  packet.resize(length);
  if (!receiveExactly(packet.data() + 8, length - 8))
    throw Exception("client closed inside a packet");
  return true;
}

TestListener& TestListener::Accept() {
  steps_.push_back([this] {
    // The current client is dropped first, so this step always waits for a new connection.
    client_.reset();
    EnsureClient();
  });
  return *this;
}

TestListener& TestListener::Receive(int packets) {
  steps_.push_back([this, packets] {
    EnsureClient();
    for (int i = 0; i < packets; ++i) {
      std::string packet;
      if (!ReceivePacket(packet)) throw Exception("client closed the connection");
      received_.push_back(std::move(packet));
    }
  });
  return *this;
}

TestListener& TestListener::ReceiveUntilClosed() {
  steps_.push_back([this] {
    EnsureClient();
    std::string packet;
    while (ReceivePacket(packet))
      received_.push_back(packet);
    // Dropping the closed socket makes the next step accept a new client.
    client_.reset();
  });
  return *this;
}

TestListener& TestListener::Send(std::string bytes) {
  steps_.push_back([this, bytes = std::move(bytes)] {
    EnsureClient();
    size_t at = 0;
    // Send may take only part of the bytes, so it repeats until all of them are out.
    while (at < bytes.size())
      at += client_->Send(bytes.data() + at, bytes.size() - at, stepDeadline_);
  });
  return *this;
}

TestListener& TestListener::SendAccept() {
  // Version, service options, SDU, TDU, ...: the client does not look.
  return Send(NetPacket(2, std::string("\x01\x33\x00\x00\x08\x00\x7f\xff", 8)));
}

TestListener& TestListener::SendRefuse() {
  return Send(NetPacket(4, std::string("\x01\x01\x00\x00", 4)));
}

TestListener& TestListener::SendResend() {
  return Send(NetPacket(11, {}));
}

TestListener& TestListener::SendRedirect(std::string_view descriptor) {
  return Send(NetRedirectPacket(descriptor));
}

TestListener& TestListener::SendMarker(uint8_t kind, uint8_t value) {
  return Send(NetMarkerPacket(kind, value));
}

TestListener& TestListener::SendData(std::string_view payload, uint16_t dataFlags) {
  return Send(NetDataPacket(payload, dataFlags));
}

TestListener& TestListener::CloseConnection() {
  steps_.push_back([this] { client_.reset(); });
  return *this;
}

TestListener& TestListener::Pause(int milliseconds) {
  steps_.push_back(
      [milliseconds] { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); });
  return *this;
}

void TestListener::Start() {
  thread_ = std::thread([this] { Run(); });
}

void TestListener::Run() {
  try {
    for (auto& step : steps_) {
      stepDeadline_ = DeadlineAfter(stepTimeout_);
      step();
    }
  } catch (const std::exception& error) {
    error_ = error.what();
    // A client waiting for the rest of the script sees the end, not silence.
    client_.reset();
  }
}

std::string TestListener::Finish() {
  // Joining first means the thread no longer uses client_ when it is reset here.
  if (thread_.joinable()) thread_.join();
  client_.reset();
  return error_;
}

}  // namespace calvora::testing
