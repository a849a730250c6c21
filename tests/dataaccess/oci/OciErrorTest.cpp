// Statuses of the client library as codes, texts and EOraError, against a
// fake OCIErrorGet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dataaccess/oci/OciCall.h"
#include "testing/FakeOCIPlatform.h"

namespace calvora {
namespace {

using testing::TFakeOCIPlatform;
using testing::TOCIPlatformScope;

// Static members let a plain function sit in the entry-point table as OCIErrorGet; tests set the
// answer fields before a call and read the recorded arguments after it.
struct TFakeErrorGet {
  static inline oci::sword result;
  static inline oci::sb4 code;
  static inline std::string text;
  static inline int calls;
  static inline void* handle;
  static inline oci::ub4 record, size, type;

  // Records every argument and raises a test failure if a SQL state buffer is passed. It then
  // writes the preset code and copies the preset text. For example, 600 bytes of text into a
  // 512-byte buffer copies 512 bytes and writes no terminator, because n equals bufferSize.
  static oci::sword Get(void* errorHandle, oci::ub4 recordNo, oci::OraText* sqlState,
                        oci::sb4* errorCode, oci::OraText* buffer, oci::ub4 bufferSize,
                        oci::ub4 handleType) {
    ++calls;
    handle = errorHandle;
    record = recordNo;
    size = bufferSize;
    type = handleType;
    if (sqlState) ADD_FAILURE() << "no SQL state is asked for";
    *errorCode = code;
    // Like the library: as much as fits, zero-terminated when there is room.
    const size_t n = std::min<size_t>(text.size(), bufferSize);
    std::memcpy(buffer, text.data(), n);
    if (n < bufferSize) buffer[n] = 0;
    return result;
  }
};

// The statics of TFakeErrorGet outlive each test, so the constructor resets the call counter and
// the recorded handle. Each test sets the answer itself through Answer.
class OciErrorFixture : public ::testing::Test {
 protected:
  // scope_ is built from fake_, so fake_ must stay declared before scope_; members are built in
  // declaration order.
  OciErrorFixture() : scope_(fake_.Platform()) {
    TOCIEntryPoints table = StubOCIEntryPoints();
    table.OCIErrorGet = &TFakeErrorGet::Get;
    SetOCIEntryPoints(table);
    // The int's address is only an identity to compare against. The fake stores the handle and
    // never dereferences it.
    OCISettings().err = reinterpret_cast<OCIError*>(&processError_);
    TFakeErrorGet::calls = 0;
    TFakeErrorGet::handle = nullptr;
  }
  // Clears the process error handle so that nothing after this fixture sees a pointer into it.
  ~OciErrorFixture() override { OCISettings().err = nullptr; }

  // Sets what the next TFakeErrorGet::Get call returns: its status, its error code and the text it
  // copies out.
  void Answer(oci::sword result, oci::sb4 code, std::string text) {
    TFakeErrorGet::result = result;
    TFakeErrorGet::code = code;
    TFakeErrorGet::text = std::move(text);
  }

  int processError_ = 0;

 private:
  TFakeOCIPlatform fake_;
  TOCIPlatformScope scope_;
};

// A status handed to GetOraError, the fake library's answer, and the expected code, message and
// whether the library is asked at all.
struct TStatusCase {
  const char* name;
  oci::sword status;
  oci::sword getResult;  // what OCIErrorGet returns
  oci::sb4 getCode;
  const char* getText;
  int code;
  const char* message;
  bool asksLibrary;
};

// Makes gtest print only the case name instead of the raw bytes of the struct.
void PrintTo(const TStatusCase& c, std::ostream* out) {
  *out << c.name;
}

class OciStatusTest : public OciErrorFixture, public ::testing::WithParamInterface<TStatusCase> {};

TEST_P(OciStatusTest, GivesThePositiveCodeAndTheText) {
  const TStatusCase& c = GetParam();
  Answer(c.getResult, c.getCode, c.getText);
  // Starts non-empty so that even the Success case shows GetOraError overwrites the message.
  std::string message = "left over";
  EXPECT_EQ(GetOraError(c.status, message), c.code);
  EXPECT_EQ(message, c.message);
  EXPECT_EQ(TFakeErrorGet::calls, c.asksLibrary ? 1 : 0);
  if (c.asksLibrary) {
    EXPECT_EQ(TFakeErrorGet::handle, &processError_);
    EXPECT_EQ(TFakeErrorGet::record, 1u);
    EXPECT_EQ(TFakeErrorGet::size, 512u);
    EXPECT_EQ(TFakeErrorGet::type, oci::OCI_HTYPE_ERROR);
  }
}

// Worked rows: an error with empty text gives "ORA-" and the unpadded code, e.g. 904 gives
// "ORA-904". When the call itself fails, the code is read from "ORA-12154..." as 12154; "ORA-x"
// keeps the fake's 7. A code of -28 comes back as 28. An unknown status -3123 gives code 3123 and
// the message "Unknown error: ORA--3123".
INSTANTIATE_TEST_SUITE_P(
    Cases, OciStatusTest,
    ::testing::Values(
        TStatusCase{"Success", 0, 0, 0, "", 0, "", false},
        TStatusCase{"ErrorWithText", -1, 0, 1017,
                    "ORA-01017: invalid username/password; logon denied\n", 1017,
                    "ORA-01017: invalid username/password; logon denied\n", true},
        TStatusCase{"ErrorWithoutText", -1, 0, 904, "", 904, "ORA-904", true},
        TStatusCase{"CodeTakenFromTheTextWhenTheCallFails", -1, -1, 0,
                    "ORA-12154: TNS:could not resolve the connect identifier", 12154,
                    "ORA-12154: TNS:could not resolve the connect identifier", true},
        TStatusCase{"FailedCallWithoutAnOraNumber", -1, -1, 7, "ORA-x", 7, "ORA-x", true},
        TStatusCase{"FailedCallWithOtherText", -1, -1, 0, "unknown", 0, "unknown", true},
        TStatusCase{"NegativeCodeMadePositive", -1, 0, -28,
                    "ORA-00028: your session has been killed", 28,
                    "ORA-00028: your session has been killed", true},
        TStatusCase{"InfoAnsweredWithInfo", 1, 1, 24344, "", 24344, "OCI_SUCCESS_WITH_INFO", true},
        TStatusCase{"NoDataAnsweredWithNoData", 100, 100, 0, "", 0, "OCI_NO_DATA", true},
        TStatusCase{"InfoWithText", 1, 0, 24344, "ORA-24344: success with compilation error", 24344,
                    "ORA-24344: success with compilation error", true},
        TStatusCase{"NeedData", 99, 0, 0, "", 99, "OCI_NEED_DATA", false},
        TStatusCase{"InvalidHandle", -2, 0, 0, "", 2, "OCI_INVALID_HANDLE", false},
        TStatusCase{"StillExecuting", -3123, 0, 0, "", 3123, "Unknown error: ORA--3123", false},
        TStatusCase{"OtherStatus", 5, 0, 0, "", 5, "Unknown error: ORA-5", false}),
    [](const ::testing::TestParamInfo<TStatusCase>& info) { return std::string(info.param.name); });

// The fake leaves the 512-byte buffer unterminated here, yet the message must be exactly 512
// bytes.
TEST_F(OciErrorFixture, TextIsCutAtTheBufferOf512Bytes) {
  Answer(0, 600, std::string(600, 'x'));
  std::string message;
  GetOraError(-1, message);
  EXPECT_EQ(message, std::string(512, 'x'));
}

// An explicit error handle replaces OCISettings().err as the handle passed to OCIErrorGet.
TEST_F(OciErrorFixture, AGivenErrorHandleIsAskedInsteadOfTheProcessOne) {
  Answer(0, 1, "ORA-00001: unique constraint violated");
  int other = 0;
  std::string message;
  GetOraError(-1, message, reinterpret_cast<OCIError*>(&other));
  EXPECT_EQ(TFakeErrorGet::handle, &other);
}

// Caught through the EDBError base, so the dynamic_cast checks the concrete type. The trailing "\n
// " must be trimmed. Status -2 is answered without the library.
TEST_F(OciErrorFixture, RaisesEOraErrorWithTheCodeAndTheTextLessTrailingBlanks) {
  Answer(0, 1017, "ORA-01017: invalid username/password; logon denied\n  ");
  try {
    OraError(-1);
    ADD_FAILURE() << "OraError did not raise";
  } catch (const EDBError& e) {
    EXPECT_NE(dynamic_cast<const EOraError*>(&e), nullptr);
    EXPECT_EQ(e.ErrorCode(), 1017);
    EXPECT_EQ(e.Message(), "ORA-01017: invalid username/password; logon denied");
  }
  try {
    OraError(-2);
    ADD_FAILURE() << "OraError did not raise";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 2);
    EXPECT_EQ(e.Message(), "OCI_INVALID_HANDLE");
  }
}

// Statuses 0 and 1 raise nothing even though the fake has error text ready, while 100 raises.
TEST_F(OciErrorFixture, SuccessAndSuccessWithInfoRaiseNothing) {
  Answer(0, 24344, "ORA-24344: success with compilation error");
  EXPECT_NO_THROW(OraError(0));
  EXPECT_NO_THROW(OraError(1));
  EXPECT_THROW(OraError(100), EOraError);
}

}  // namespace
}  // namespace calvora
