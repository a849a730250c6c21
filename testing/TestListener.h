// A scripted stand-in for an Oracle listener and server, on 127.0.0.1 only.
// A test writes the script (accept a client, receive packets, send replies),
// starts it on a thread of its own, drives the client, and then reads what
// the client sent. Every step waits at most StepTimeout, so a client that
// misbehaves makes the script stop with an error instead of hanging.
//
//   TestListener listener;
//   listener.Receive().SendAccept().Receive();
//   listener.Start();
//   ... connect a TNetChannel to 127.0.0.1:listener.Port() ...
//   EXPECT_EQ(listener.Finish(), "");
//   listener.Received()[0]  // the CONNECT packet, header included
//
// The script's connection stays open after its last step until Finish, so
// a client waiting for more sees silence, not a closed connection; a script
// stopped by an error closes it at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/WinSocket.h"

namespace calvora::testing {

// A whole packet: the 8-byte header (length, type) followed by |body|,
// which starts at offset 8.
std::string NetPacket(uint8_t type, std::string_view body);
// A DATA packet: data flags, then |payload| from offset 10.
std::string NetDataPacket(std::string_view payload, uint16_t dataFlags = 0);
// An 11-byte MARKER packet.
std::string NetMarkerPacket(uint8_t kind, uint8_t value);
// A REDIRECT packet: two bytes of text length, then the text, zero-ended.
std::string NetRedirectPacket(std::string_view descriptor);

class TestListener {
 public:
  static constexpr int kDefaultStepTimeout = 5000;  // ms

  TestListener();
  ~TestListener();
  TestListener(const TestListener&) = delete;
  TestListener& operator=(const TestListener&) = delete;

  int Port() const { return listen_->Port(); }
  // "127.0.0.1:port:sid", a session's server text for this listener.
  std::string Server(std::string_view sid = "orcl") const;
  void SetStepTimeout(int milliseconds) { stepTimeout_ = milliseconds; }

  // Script steps. Receive and Send accept a client first when none is
  // connected.
  TestListener& Accept();                  // closes the current client, waits for the next
  TestListener& Receive(int packets = 1);  // reads whole packets, records them
  TestListener& ReceiveUntilClosed();      // records packets until the client closes
  TestListener& Send(std::string bytes);   // raw bytes, sent as they are
  TestListener& SendAccept();
  TestListener& SendRefuse();
  TestListener& SendResend();
  TestListener& SendRedirect(std::string_view descriptor);
  TestListener& SendMarker(uint8_t kind, uint8_t value);
  TestListener& SendData(std::string_view payload, uint16_t dataFlags = 0);
  TestListener& CloseConnection();
  // Lets |milliseconds| pass, so that what was sent arrives on its own.
  TestListener& Pause(int milliseconds);

  // Runs the script on its own thread.
  void Start();
  // Waits for the script to end, closes the connection, and returns the
  // error that stopped the script, or an empty text when it ran through.
  std::string Finish();

  // What the client sent, one whole packet per entry, in order; valid
  // after Finish.
  const std::vector<std::string>& Received() const { return received_; }
  // Clients accepted so far; valid after Finish.
  int Connections() const { return connections_; }

 private:
  using Step = std::function<void()>;
  void EnsureClient();
  bool ReceivePacket(std::string& packet);  // false when the client closed
  void Run();

  std::unique_ptr<TListenSocket> listen_;
  std::unique_ptr<TWinSocket> client_;
  std::vector<Step> steps_;
  std::vector<std::string> received_;
  int connections_ = 0;
  int stepTimeout_ = kDefaultStepTimeout;
  TDeadline stepDeadline_ = kNoDeadline;  // of the step under way
  std::string error_;
  std::thread thread_;
};

}  // namespace calvora::testing
