/*
 * Opens and closes a session of the client library in either call style: OCI 7, with login and
 * host data areas, or OCI 8, with service context, server and session handles. Failed calls become
 * EOraError and pass through an optional callback. Once connected, it applies the NLS settings the
 * caller set and reads the session's values back. ServerVersion, ApplyNls and ReadNls run their
 * statements through one lazily made internal command. Client calls take Lock(), a recursive mutex
 * that does nothing when thread safety is off, and cached answers last until Disconnect clears the
 * state.
 */
#include "dataaccess/ora/OCIConnection.h"

#include <cctype>
#include <cstring>

#include "dataaccess/ora/OCICommand.h"
#include "dataaccess/ora/OCICompletion.h"
#include "platform/Bytes.h"

namespace calvora {

using namespace oci;

namespace {

// Used by ServerVersion when the banner call does not apply; :Result is the block's one bind
// parameter.
constexpr const char* kVersionBlock =
    "begin SELECT Version INTO :Result FROM SYS.PRODUCT_COMPONENT_VERSION WHERE Upper(Product) "
    "LIKE '%ORACLE%'; end;";
constexpr int kNlsValueSize = 41;
constexpr int kVersionSize = 65;

[[noreturn]] void Assertion() {
  throw EAssertionFailed("Assertion failure (OCIConnection)");
}

// The version number of a server banner: the whole number before the first
// "." up to the first blank after it ("... Release 19.3.0.0.0 - Production"
// gives "19.3.0.0.0").
std::string VersionOfBanner(const std::string& banner) {
  // Trace for "Release 19.3.0.0.0 - Production": dot is the first '.', start backs over the digits
  // 1 and 9, and end is the blank before '-', giving "19.3.0.0.0". No dot, or a dot at position 0,
  // gives an empty string; no blank after the dot keeps the rest of the banner.
  size_t dot = banner.find('.');
  if (dot == std::string::npos || dot == 0) return std::string();
  size_t start = dot - 1;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(banner[start - 1])))
    --start;
  size_t end = banner.find(' ', dot);
  return banner.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ServerBanner(TOCIConnection& connection) {
  // Zeroed, and its last byte forced to 0 after the call, so the result is terminated even when
  // the banner fills the buffer.
  char buffer[255] = {};
  // The mutex is recursive, so this also works from ConnectOCI8, which already holds the lock.
  auto lock = connection.Lock();
  connection.Check(OCI().OCIServerVersion(connection.ServiceContext(), connection.ErrorHandle(),
                                          reinterpret_cast<OraText*>(buffer), sizeof buffer,
                                          OCI_HTYPE_SVCCTX));
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

}  // namespace

// True for a fixed list of six server error codes; every other code is not fatal.
bool IsFatalOraError(int code) {
  switch (code) {
    case 28:
    case 1012:
    case 3113:
    case 3114:
    case 12203:
    case 12571:
      return true;
    default:
      return false;
  }
}

TOCIConnection::TOCIConnection()
    : nls_{{{"NLS_DATE_LANGUAGE", {}, false},
            {"NLS_DATE_FORMAT", {}, false},
            {"NLS_NUMERIC_CHARACTERS", {}, false},
            {"NLS_TIMESTAMP_FORMAT", {}, false},
            {"NLS_TIMESTAMP_TZ_FORMAT", {}, false}}} {}

// The internal command goes before the connection, so Disconnect finds no command left to
// unprepare.
TOCIConnection::~TOCIConnection() {
  internalCommand_.reset();
  if (connected_) {
    try {
      Disconnect();
    } catch (const std::exception&) {
      // Nothing can be reported from a destructor; the handles are freed.
    }
  }
}

std::unique_lock<std::recursive_mutex> TOCIConnection::Lock() {
  // With thread safety off the lock owns no mutex, so every Lock() scope does nothing.
  if (!threadSafety_) return std::unique_lock<std::recursive_mutex>();
  return std::unique_lock<std::recursive_mutex>(mutex_);
}

void TOCIConnection::Check(sword status) {
  if (std::optional<EOraError> error = ReadError(status)) RaiseError(*error);
}

void TOCIConnection::CheckOCI7(sword status, const TCdaArea* area) {
  if (std::optional<EOraError> error = ReadErrorOCI7(status, area)) RaiseError(*error);
}

// Message and code come from the error handle; lastError_ keeps the code even when the status only
// carries information. OCI_SUCCESS_WITH_INFO counts as success, except with code 24344, which is
// returned as an error.
std::optional<EOraError> TOCIConnection::ReadError(sword status) {
  if (status == OCI_SUCCESS) return std::nullopt;
  std::string message;
  int code = GetOraError(status, message, errorHandle_);
  TrimRightInPlace(message);
  lastError_ = code;
  if (status == OCI_SUCCESS_WITH_INFO && code != 24344) return std::nullopt;
  return EOraError(code, message);
}

// The code is the cursor area's return code when it has one, otherwise the status without its sign
// (status -123 with no area code gives 123). Without a login area no text is fetched, and an empty
// message becomes "ORA-" followed by the code.
std::optional<EOraError> TOCIConnection::ReadErrorOCI7(sword status, const TCdaArea* area) {
  if (status == 0) return std::nullopt;
  int code = area ? area->returnCode : 0;
  if (code == 0) code = status < 0 ? -status : status;
  char buffer[512] = {};
  if (lda_)
    OCI().oerhms(lda_.get(), static_cast<sb2>(code), reinterpret_cast<OraText*>(buffer),
                 sizeof buffer);
  buffer[sizeof buffer - 1] = 0;
  std::string message = TrimRight(buffer);
  if (message.empty()) message = "ORA-" + std::to_string(code);
  lastError_ = code;
  return EOraError(code, message);
}

// The error callback may clear |fail|; EAbort is then thrown instead of the error. Either way
// RaiseError never returns.
void TOCIConnection::RaiseError(const EOraError& error) {
  bool fail = true;
  if (errorCallback_) errorCallback_(error, fail);
  if (fail) throw error;
  throw EAbort();
}

void TOCIConnection::Connect() {
  if (connected_) return;
  InitOCI();
  const TOCISettings& settings = OCISettings();
  // The asked call style is used only when the loaded client offers it; otherwise the settings'
  // default applies. ConnectOCI8 may still switch to OCI 7 afterwards.
  TOCICallStyle style = askedCallStyle_;
  bool available = (style == kCallStyleOCI7 && (settings.styles & kOCI7)) ||
                   (style == kCallStyleOCI8 && (settings.styles & kOCI8));
  if (!available) style = settings.defaultCallStyle;
  callStyle_ = style;
  if (callStyle_ == kCallStyleOCI7)
    ConnectOCI7();
  else
    ConnectOCI8();
  // Set before the NLS steps because they execute through the internal command, whose Prepare
  // refuses a connection that is not connected.
  connected_ = true;
  // A connect whose session settings fail is not half made: it ends
  // disconnected, with the error.
  try {
    for (int i = 0; i < static_cast<int>(nls_.size()); ++i)
      if (nls_[i].set) ApplyNls(i);
    // The session is read back only when a charset was asked for or the character length is to be
    // detected.
    if (!charset_.empty() || detectCharLength_) ReadNls();
  } catch (...) {
    try {
      Disconnect();
    } catch (const std::exception&) {
      // The first error is the one to report.
    }
    throw;
  }
}

void TOCIConnection::ConnectOCI7() {
  // Both areas start zeroed and are released again when the login fails.
  lda_ = std::make_unique<TLdaArea>();
  std::memset(lda_.get(), 0, sizeof(TLdaArea));
  hda_ = std::make_unique<unsigned char[]>(kHostDataAreaSize);
  std::memset(hda_.get(), 0, kHostDataAreaSize);
  try {
    auto lock = Lock();
    auto text = [](const std::string& s) {
      return reinterpret_cast<OraText*>(const_cast<char*>(s.c_str()));
    };
    // A length of -1 passes each string as zero-terminated.
    CheckOCI7(OCI().olog(lda_.get(), hda_.get(), text(username_), -1, text(password_), -1,
                         text(server_), -1, 0),
              lda_.get());
    // opinit runs once, tracked by OCI7Initialized, and only when thread safety is on.
    if (threadSafety_ && !OCI7Initialized()) {
      OCI().opinit(0);
      MarkOCI7Initialized();
    }
  } catch (...) {
    lda_.reset();
    hda_.reset();
    throw;
  }
}

void TOCIConnection::ConnectOCI8() {
  const TOCISettings& settings = OCISettings();
  // The environment and error handles come from the shared settings; they are not allocated or
  // freed here.
  environment_ = settings.env;
  errorHandle_ = settings.err;
  auto lock = Lock();
  try {
    // Allocates only a handle that is still null, so handles left from an earlier connection are
    // reused.
    auto alloc = [&](auto** handle, ub4 type) {
      if (!*handle)
        Check(
            OCI().OCIHandleAlloc(environment_, reinterpret_cast<void**>(handle), type, 0, nullptr));
    };
    alloc(&serviceContext_, OCI_HTYPE_SVCCTX);
    alloc(&serverHandle_, OCI_HTYPE_SERVER);
    alloc(&session_, OCI_HTYPE_SESSION);
    Check(OCI().OCIServerAttach(serverHandle_, errorHandle_,
                                reinterpret_cast<const OraText*>(server_.c_str()),
                                static_cast<sb4>(server_.size()), OCI_DEFAULT));
    // A failure after the attach detaches the server before the outer handler frees the handles.
    try {
      if (settings.styles & kOCI7)
        Check(OCI().OCIAttrSet(serverHandle_, OCI_HTYPE_SERVER, const_cast<char*>(""), 0,
                               OCI_ATTR_INTERNAL_NAME, errorHandle_));
      Check(OCI().OCIAttrSet(serviceContext_, OCI_HTYPE_SVCCTX, serverHandle_, 0, OCI_ATTR_SERVER,
                             errorHandle_));
      // Without a user name the session begins with external credentials; with one, with user name
      // and password.
      ub4 credentials = OCI_CRED_EXT;
      if (!username_.empty()) {
        Check(OCI().OCIAttrSet(session_, OCI_HTYPE_SESSION, username_.data(),
                               static_cast<ub4>(username_.size()), OCI_ATTR_USERNAME,
                               errorHandle_));
        Check(OCI().OCIAttrSet(session_, OCI_HTYPE_SESSION, password_.data(),
                               static_cast<ub4>(password_.size()), OCI_ATTR_PASSWORD,
                               errorHandle_));
        credentials = OCI_CRED_RDBMS;
      }
      ub4 mode = connectMode_ == cmSysOper  ? OCI_SYSOPER
                 : connectMode_ == cmSysDBA ? OCI_SYSDBA
                                            : OCI_DEFAULT;
      Check(OCI().OCISessionBegin(serviceContext_, errorHandle_, session_, credentials, mode));
      Check(OCI().OCIAttrSet(serviceContext_, OCI_HTYPE_SVCCTX, session_, 0, OCI_ATTR_SESSION,
                             errorHandle_));
    } catch (...) {
      OCI().OCIServerDetach(serverHandle_, errorHandle_, OCI_DEFAULT);
      throw;
    }
    if (settings.styles & kOCI7) {
      // An Oracle 7 server only speaks the OCI 7 calls.
      if (CompareOCIVersions(ServerVersion(), "8") < 0) {
        lda_ = std::make_unique<TLdaArea>();
        std::memset(lda_.get(), 0, sizeof(TLdaArea));
        Check(OCI().OCISvcCtxToLda(serviceContext_, errorHandle_, lda_.get()));
        callStyle_ = kCallStyleOCI7;
      }
    } else if (settings.net && charsetId_ != 0) {
      ub2 id = static_cast<ub2>(charsetId_);
      Check(OCI().OCIAttrSet(serviceContext_, OCI_HTYPE_SVCCTX, &id, 0, OCI_ATTR_CHARSET_ID,
                             errorHandle_));
    }
  } catch (...) {
    // Handles, cached version and login area are all dropped, so a failed connect leaves no
    // partial state.
    FreeHandles();
    serverVersion_.clear();
    lda_.reset();
    throw;
  }
}

void TOCIConnection::FreeHandles() {
  // Freeing never fails in a way a caller could act on; the handles are
  // gone either way.
  if (session_) OCI().OCIHandleFree(session_, OCI_HTYPE_SESSION);
  if (serverHandle_) OCI().OCIHandleFree(serverHandle_, OCI_HTYPE_SERVER);
  // The service context is freed only when the connection owns its handles; the pointers are
  // cleared in every case.
  if (serviceContext_ && ownHandles_) OCI().OCIHandleFree(serviceContext_, OCI_HTYPE_SVCCTX);
  session_ = nullptr;
  serverHandle_ = nullptr;
  serviceContext_ = nullptr;
}

void TOCIConnection::Disconnect() {
  // Returns at once when not connected or while a disconnect is already under way.
  if (!connected_ || disconnecting_) return;
  disconnecting_ = true;
  // The internal command's statement is released before the session it belongs to ends.
  if (internalCommand_) internalCommand_->Unprepare();
  // Every step runs even when one fails, so that no handle is left behind;
  // the first error is raised once the connection is clear.
  std::exception_ptr first;
  auto step = [&](auto&& body) {
    try {
      body();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  {
    auto lock = Lock();
    // A login area without a service context is an OCI 7 login and logs off; one made from an OCI
    // 8 context in ConnectOCI8 ends through the OCI 8 steps. Nothing is ended when the connection
    // does not own its handles.
    if (lda_ && !serviceContext_) {
      if (ownHandles_) step([&] { CheckOCI7(OCI().ologof(lda_.get()), lda_.get()); });
    } else if (ownHandles_) {
      step([&] {
        Check(OCI().OCISessionEnd(serviceContext_, errorHandle_, session_, OCI_DEFAULT));
      });
      step([&] { Check(OCI().OCIServerDetach(serverHandle_, errorHandle_, OCI_DEFAULT)); });
      step([&] { Check(OCI().OCIHandleFree(session_, OCI_HTYPE_SESSION)); });
      // Cleared even when the free failed, so nothing is freed twice.
      session_ = nullptr;
      step([&] { Check(OCI().OCIHandleFree(serverHandle_, OCI_HTYPE_SERVER)); });
      serverHandle_ = nullptr;
      step([&] { Check(OCI().OCIHandleFree(serviceContext_, OCI_HTYPE_SVCCTX)); });
      serviceContext_ = nullptr;
    }
  }
  lda_.reset();
  hda_.reset();
  // Runs even after a failed step, so the connection ends disconnected before the first error is
  // raised.
  ClearState();
  disconnecting_ = false;
  if (first) std::rethrow_exception(first);
}

// Values the caller set survive and are applied again on the next connect; values only read from
// the server are cleared, and the character length only when it was detected.
void TOCIConnection::ClearState() {
  connected_ = false;
  serverVersion_.clear();
  maxStringSize_ = 0;
  charsetId_ = 0;
  if (detectCharLength_) charLength_ = 0;
  for (TNlsEntry& entry : nls_)
    if (!entry.set) entry.value.clear();
}

// Goes to the session in the style it was connected with, as does Rollback.
void TOCIConnection::Commit() {
  auto lock = Lock();
  if (callStyle_ == kCallStyleOCI7)
    CheckOCI7(OCI().ocom(lda_.get()), lda_.get());
  else
    Check(OCI().OCITransCommit(serviceContext_, errorHandle_, OCI_DEFAULT));
}

void TOCIConnection::Rollback() {
  auto lock = Lock();
  if (callStyle_ == kCallStyleOCI7)
    CheckOCI7(OCI().orol(lda_.get()), lda_.get());
  else
    Check(OCI().OCITransRollback(serviceContext_, errorHandle_, OCI_DEFAULT));
}

void TOCIConnection::Break() {
  // No lock: the call to stop holds it.
  if (callStyle_ == kCallStyleOCI7)
    CheckOCI7(OCI().obreak(lda_.get()), lda_.get());
  else
    Check(OCI().OCIBreak(serviceContext_, errorHandle_));
}

std::string TOCIConnection::ServerVersion() {
  const TOCISettings& settings = OCISettings();
  // Oracle Lite reports the client's version text with " Lite" added, and nothing is cached.
  if (settings.oracleLite) return settings.versionText + " Lite";
  // The cache stays empty until a read succeeds, so a failed read is tried again on the next call.
  if (!serverVersion_.empty()) return serverVersion_;
  if (callStyle_ != kCallStyleOCI7 && (settings.styles & kOCI7)) {
    serverVersion_ = VersionOfBanner(ServerBanner(*this));
    return serverVersion_;
  }
  // Otherwise the version comes from kVersionBlock on the internal command; SetSQL finds :Result,
  // set up here as an output string of kVersionSize bytes.
  TOCICommand& command = InternalCommand();
  command.SetSQL(kVersionBlock);
  TOraParamDesc* result = command.FindParam("Result");
  result->dataType = 1;
  result->paramType = ptOutput;
  result->size = kVersionSize;
  result->value = TVariant();
  try {
    command.Execute();
    serverVersion_ = result->value.AsString();
  } catch (const EOraError& e) {
    // Error 6550 leaves the version empty instead of raising; any other error propagates.
    if (e.ErrorCode() != 6550) throw;
  }
  return serverVersion_;
}

int TOCIConnection::MaxStringSize() {
  // Computed once and cached until ClearState resets it to 0. The OCI 7 style stays at 2000;
  // otherwise the size is 4000 unless the server is version 7.
  if (maxStringSize_ == 0) {
    int size = 2000;
    if (callStyle_ != kCallStyleOCI7) {
      if (OCISettings().styles & kOCI7) {
        std::string version = ServerVersion();
        if (version.empty() || version[0] != '7') size = 4000;
      } else {
        // "Oracle7" names an Oracle 7 server.
        std::string head = ServerBanner(*this).substr(0, 8);
        // "Oracle7 S..." has '7' at position 6 and keeps 2000; first eight characters with no '7'
        // at that position give 4000.
        if (head.find('7') != 6) size = 4000;
      }
    }
    // Turns bytes into characters: 4000 with a character length of 3 gives 1333.
    if (charLength_ != 0) size /= charLength_;
    maxStringSize_ = size;
  }
  return maxStringSize_;
}

void TOCIConnection::SetProp(int prop, const TVariant& value) {
  // An empty value marks the setting unset, so the server's value is read back instead; a set
  // value is applied at once on an open connection.
  auto setNls = [&](TNlsIndex index) {
    nls_[index].value = value.AsString();
    nls_[index].set = !nls_[index].value.empty();
    if (connected_ && nls_[index].set) ApplyNls(index);
  };
  switch (prop) {
    case prConnAutoCommit:
      autoCommit_ = value.AsBoolean();
      break;
    case prConvertEOL:
      convertEOL_ = value.AsBoolean();
      break;
    case prThreadSafety:
      // The runtime needs no multi-thread switch of its own.
      threadSafety_ = value.AsBoolean();
      break;
    case prDateFormat:
      setNls(nlsDateFormat);
      break;
    case prConnectMode:
      connectMode_ = static_cast<TConnectMode>(value.AsInteger());
      break;
    // A length of 0 turns on detection at the next connect.
    case prCharLength:
      charLength_ = static_cast<int>(value.AsInteger());
      detectCharLength_ = charLength_ == 0;
      break;
    case prEnableIntegers:
      enableIntegers_ = value.AsBoolean();
      break;
    case prInternalName:
      internalName_ = value.AsString();
      break;
    case prCharset:
      charset_ = value.AsString();
      break;
    case prDateLanguage:
      setNls(nlsDateLanguage);
      break;
    case prTimeStampFormat:
      setNls(nlsTimeStampFormat);
      break;
    case prTimeStampTZFormat:
      setNls(nlsTimeStampTZFormat);
      break;
    case prNumericCharacters:
      setNls(nlsNumericCharacters);
      break;
    case prEnableNumbers:
      enableNumbers_ = value.AsBoolean();
      break;
    default:
      Assertion();
  }
}

TVariant TOCIConnection::GetProp(int prop) {
  switch (prop) {
    case prConnAutoCommit:
      return TVariant::Boolean(autoCommit_);
    case prConvertEOL:
      return TVariant::Boolean(convertEOL_);
    case prThreadSafety:
      return TVariant::Boolean(threadSafety_);
    // Read only: SetProp has no case for it and asserts.
    case prMaxStringSize:
      return TVariant::Integer(MaxStringSize());
    case prDateFormat:
      return TVariant::String(nls_[nlsDateFormat].value);
    case prConnectMode:
      return TVariant::Integer(connectMode_);
    case prCharLength:
      return TVariant::Integer(charLength_);
    case prEnableIntegers:
      return TVariant::Boolean(enableIntegers_);
    case prInternalName:
      return TVariant::String(internalName_);
    case prCharset:
      return TVariant::String(charset_);
    case prDateLanguage:
      return TVariant::String(nls_[nlsDateLanguage].value);
    case prTimeStampFormat:
      return TVariant::String(nls_[nlsTimeStampFormat].value);
    case prTimeStampTZFormat:
      return TVariant::String(nls_[nlsTimeStampTZFormat].value);
    case prNumericCharacters:
      return TVariant::String(nls_[nlsNumericCharacters].value);
    case prEnableNumbers:
      return TVariant::Boolean(enableNumbers_);
    default:
      Assertion();
  }
}

// The value goes between the quotes as given, and the statement replaces whatever text the shared
// internal command held.
void TOCIConnection::ApplyNls(int index) {
  TOCICommand& command = InternalCommand();
  command.SetSQL("ALTER SESSION SET " + std::string(nls_[index].name) + "='" + nls_[index].value +
                 "'");
  command.Execute();
}

void TOCIConnection::ReadNls() {
  // Only servers above version 8 get the two timestamp formats and the charset lookup.
  bool newServer = CompareOCIVersions(ServerVersion(), "8") > 0;
  bool withCharset = !charset_.empty() && newServer;
  std::string block = "begin\n";
  auto select = [&](const char* param, const char* name) {
    block += std::string("  SELECT Value INTO :") + param +
             " FROM nls_session_parameters WHERE Parameter = '" + name + "';\n";
  };
  select("NlsDateLanguage", "NLS_DATE_LANGUAGE");
  select("NlsDateFormat", "NLS_DATE_FORMAT");
  select("NlsNumericCharacters", "NLS_NUMERIC_CHARACTERS");
  if (newServer) {
    select("NlsTimeStampFormat", "NLS_TIMESTAMP_FORMAT");
    select("NlsTimeStampTZFormat", "NLS_TIMESTAMP_TZ_FORMAT");
  }
  block += "  :CharLength := Nvl(Lengthb(Chr(65536)), Nvl(Lengthb(Chr(65536)), 1));\n";
  if (withCharset) block += "  SELECT NLS_CHARSET_ID(:Charset) INTO :CharsetId FROM dual;\n";
  block += "end;";

  TOCICommand& command = InternalCommand();
  command.SetSQL(block);
  // Every bind found in the block starts as an output string of kNlsValueSize bytes; the numeric
  // and input binds are adjusted next.
  for (int i = 0; i < command.ParamCount(); ++i) {
    TOraParamDesc& p = command.Param(i);
    p.value = TVariant();
    p.paramType = ptOutput;
    p.dataType = 1;
    p.size = kNlsValueSize;
  }
  TOraParamDesc* charLength = command.FindParam("CharLength");
  charLength->dataType = 4;
  if (withCharset) {
    TOraParamDesc* charset = command.FindParam("Charset");
    charset->paramType = ptInput;
    charset->value = TVariant::String(charset_);
    command.FindParam("CharsetId")->dataType = 4;
  }
  try {
    command.Execute();
  } catch (const EDAError&) {
    // The settings stay as they are when the server cannot tell them; a
    // lost connection is another matter.
    if (!connected_) throw;
    return;
  }
  // A NULL length counts as 1 byte per character.
  if (detectCharLength_)
    charLength_ = charLength->value.IsNull() ? 1 : static_cast<int>(charLength->value.AsInteger());
  // Same order as the nls_ entries made by the constructor, so index i matches. On an older server
  // the two timestamp binds are missing, FindParam returns nullptr and those entries keep their
  // values.
  const char* names[] = {"NlsDateLanguage", "NlsDateFormat", "NlsNumericCharacters",
                         "NlsTimeStampFormat", "NlsTimeStampTZFormat"};
  for (int i = 0; i < 5; ++i)
    if (TOraParamDesc* p = command.FindParam(names[i])) nls_[i].value = p->value.AsString();
  if (withCharset) {
    TOraParamDesc* id = command.FindParam("CharsetId");
    // An unknown charset name raises EDAError after the NLS values have already been updated.
    if (id->value.IsNull()) throw EDAError("Cannot find charset " + charset_);
    charsetId_ = static_cast<int>(id->value.AsInteger());
    if (OCISettings().net) {
      ub2 value = static_cast<ub2>(charsetId_);
      auto lock = Lock();
      Check(OCI().OCIAttrSet(serviceContext_, OCI_HTYPE_SVCCTX, &value, 0, OCI_ATTR_CHARSET_ID,
                             errorHandle_));
    }
  }
}

// Made on first use and shared by ServerVersion, ApplyNls and ReadNls; each replaces its text, so
// their uses cannot overlap.
TOCICommand& TOCIConnection::InternalCommand() {
  if (!internalCommand_) internalCommand_ = std::make_unique<TOCICommand>(this);
  return *internalCommand_;
}

TOCICompletionReceiver& TOCIConnection::CompletionReceiver() {
  // Made on first use, on the calling thread, which then becomes the thread that handles worker
  // reports.
  if (!receiver_) receiver_ = std::make_unique<TOCICompletionReceiver>();
  return *receiver_;
}

}  // namespace calvora
