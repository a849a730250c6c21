/*
 * Drives the tnsping subcommand against a TestListener whose script of receives and replies is set
 * up before Start. Each test runs the built tool through RunTool, then calls Finish and expects an
 * empty string, which these tests take to mean the listener followed its script. The first test
 * checks that a redirect is followed and how the tool closes; the table test covers refusals,
 * closed connections, odd replies, bad redirects and silence, each with its exact error line; the
 * last test covers argument checks.
 */
#include <gtest/gtest.h>

#include <functional>

#include "testing/TestListener.h"
#include "tests/tools/calvora-db/RunTool.h"

namespace calvora {
namespace {

using testing::RunTool;
using testing::TestListener;

TEST(TnspingCommand, ReportsOkAndTheAddressItEndedOn) {
  TestListener listener;
  const std::string port = std::to_string(listener.Port());
  // The redirect points back at this same listener's port with SID NEXT, so the tool's second
  // connection meets the Accept and later steps, and the address it reports must end in NEXT.
  listener.Receive()
      .SendRedirect("(ADDRESS=(HOST=127.0.0.1)(PORT=" + port + "))(CONNECT_DATA=(SID=NEXT))")
      .Accept()
      .Receive()
      .SendAccept()
      .ReceiveUntilClosed();
  listener.Start();
  const auto result = RunTool({"tnsping", "127.0.0.1:" + port + ":FIRST"});
  ASSERT_EQ(listener.Finish(), "");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const size_t msec = result.out.find(" msec)\n");
  ASSERT_EQ(result.out.rfind("OK (", 0), 0u) << result.out;
  ASSERT_NE(msec, std::string::npos) << result.out;
  EXPECT_EQ(result.out.substr(msec + 7), "127.0.0.1:" + port + ":NEXT\n");
  // It says goodbye with an end-of-data packet.
  ASSERT_EQ(listener.Received().size(), 3u);
  EXPECT_EQ(listener.Received()[2].substr(4, 1), "\x06");
  // The length-2 constructor keeps the leading zero byte; a plain literal would end there and
  // compare as empty.
  EXPECT_EQ(listener.Received()[2].substr(8, 2), std::string("\0\x40", 2));
}

struct FailureCase {
  const char* name;
  std::function<void(TestListener&)> script;
  const char* err;
  // Short only where the listener stays silent: a busy machine may take
  // longer than that to answer.
  const char* timeout = "5000";
};

TEST(TnspingCommand, FailuresPrintTheErrorAndExit1) {
  const FailureCase cases[] = {
      {"refused", [](TestListener& l) { l.Receive().SendRefuse(); },
       "NET: Invalid SID (Net error 206)\n"},
      {"closed", [](TestListener& l) { l.Receive().CloseConnection(); },
       "ORA-12571 (Net error 0)\n"},
      {"unexpected reply", [](TestListener& l) { l.Receive().SendData("?"); },
       "NET: Net error 205\n"},
      {"redirect to a bad port",
       [](TestListener& l) { l.Receive().SendRedirect("(HOST=127.0.0.1)(PORT=70000)(SID=S)"); },
       "NET: Invalid port\n"},
      {"silent", [](TestListener& l) { l.Receive(); },
       "NET: Connection timed out (Windows socket error: Connection timed out (10060), on API "
       "'recv')\n",
       "300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestListener listener;
    c.script(listener);
    listener.Start();
    // Each case gets a fresh listener, and its timeout string goes straight to --timeout, so only
    // the silent case waits a short time.
    const auto result = RunTool({"tnsping", listener.Server("S"), "--timeout", c.timeout});
    EXPECT_EQ(listener.Finish(), "");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(TnspingCommand, RejectsBadArguments) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"tnsping"},
                                               {"tnsping", "host:port"},
                                               {"tnsping", "a:1", "b:2"},
                                               {"tnsping", "a:1", "--timeout", "soon"}}) {
    const auto result = RunTool(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.err.empty());
  }
  // The same line as for a redirect to a bad port.
  EXPECT_EQ(RunTool({"tnsping", "h:x"}).err, "NET: Invalid port\n");
}

}  // namespace
}  // namespace calvora
