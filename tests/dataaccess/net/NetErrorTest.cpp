/*
 * Checks the network error types: the text each one carries with its number, that ENetError,
 * EDAError and the base EDBError are all caught as EDBError, and how NetErrorRecord turns any
 * exception raised during a logon into a code and a text.
 */
#include "dataaccess/net/NetError.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/WinSocket.h"

namespace calvora {
namespace {

TEST(NetError, MessagesCarryTheirNumbers) {
  EXPECT_EQ(ENetError(206).Message(), "Net error 206");
  EXPECT_EQ(ENetError(0).ErrorCode(), 0);
  // A bare EDBError reads "Unknown error" followed by its number, while an ENetError reads "Net
  // error" followed by its number.
  EXPECT_EQ(EDBError(444).Message(), "Unknown error 444");
  EXPECT_EQ(ESocketError(10061, "Connection refused", "connect").Message(),
            "Windows socket error: Connection refused (10061), on API 'connect'");
}

// A caller catches any database error, of the SQL text layer, the record
// store or the transport, in one place, and keeps its message and number.
TEST(NetError, EveryDatabaseErrorIsAnEDBError) {
  const std::function<void()> raise[] = {
      [] { throw ENetError(205); },
      [] { throw EDBError(1); },
      [] { throw EDAError("Macro M not found."); },
  };
  const char* messages[] = {"Net error 205", "Unknown error 1", "Macro M not found."};
  // An EDAError built from text alone reports code 0.
  const int codes[] = {205, 1, 0};
  for (size_t i = 0; i < std::size(raise); ++i) {
    try {
      raise[i]();
      // This line runs only if a lambda returns without throwing, and the message names that case.
      ADD_FAILURE() << messages[i];
    } catch (const EDBError& error) {
      EXPECT_EQ(error.Message(), messages[i]);
      EXPECT_EQ(error.ErrorCode(), codes[i]);
    }
  }
}

// One row of the table: a name for the trace, a lambda that throws, and the code and text the
// record must hold.
struct RecordCase {
  const char* name;
  std::function<void()> raise;
  int code;
  const char* text;
};

TEST(NetError, LogonFailuresBecomeErrorRecords) {
  // Socket errors map by number: 10054 gives -3113 with "ORA-03113", 10049, 10060 and 10061 each
  // have their own text, and another number such as 10065 shows as "(65)"; ENetError(0) gives
  // -12571, and everything else gives -1 with "NET: " before its message.
  const RecordCase cases[] = {
      {"unknown host", [] { throw ESocketError(10049, "Name not known", "gethostbyname"); }, -1,
       "NET: Invalid host"},
      {"reset", [] { throw ESocketError(10054, "Connection reset", "recv"); }, -3113, "ORA-03113"},
      {"timeout", [] { throw ESocketError(10060, "Timed out", "recv"); }, -1,
       "NET: Connection timed out"},
      {"refused", [] { throw ESocketError(10061, "Connection refused", "connect"); }, -1,
       "NET: Service unavailable"},
      {"other socket error", [] { throw ESocketError(10065, "No route", "connect"); }, -1,
       "NET: Network error (65)"},
      {"short send or closed receive", [] { throw ENetError(0); }, -12571, "ORA-12571"},
      {"refuse", [] { throw ENetError(206); }, -1, "NET: Invalid SID"},
      {"other net error", [] { throw ENetError(203); }, -1, "NET: Net error 203"},
      {"protocol violation", [] { throw EDBError(1); }, -1, "NET: Unknown error 1"},
      {"bad port", [] { throw EConvertError("Invalid port"); }, -1, "NET: Invalid port"},
      {"anything else", [] { throw std::runtime_error("boom"); }, -1, "NET: boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      FAIL();
    } catch (const std::exception& error) {
      // NetErrorRecord takes any std::exception, so a plain runtime_error still gives a record
      // built from its what() text.
      const TNetErrorRecord record = NetErrorRecord(error);
      EXPECT_EQ(record.code, c.code);
      EXPECT_EQ(record.text, c.text);
    }
  }
}

}  // namespace
}  // namespace calvora
