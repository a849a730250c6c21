// TOCIConnection: the one connection of a session to an Oracle server
// through the client library's entry points: logon and logoff in either
// call style, NLS settings, the server version, transactions, settings by
// number, and the conversion of every client status into an error.
//
// Threads: with thread safety on, every client call of the connection and
// of its commands runs under the connection's lock (Lock()). The rest of
// the state belongs to the thread that owns the session.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dataaccess/DAError.h"
#include "dataaccess/oci/OciCall.h"
#include "dataaccess/storage/Variant.h"

namespace calvora {

class TOCICommand;
class TOCICompletionReceiver;

// Connection settings by number; commands and the network transport use
// the same numbers.
enum TConnectionProp : int {
  prConnAutoCommit = 5,
  prConvertEOL = 28,
  prThreadSafety = 51,
  prMaxStringSize = 58,  // read only
  prDateFormat = 60,
  prConnectMode = 62,
  prCharLength = 63,
  prEnableIntegers = 65,
  prInternalName = 66,
  prCharset = 69,
  prDateLanguage = 70,
  prTimeStampFormat = 71,
  prTimeStampTZFormat = 72,
  prNumericCharacters = 75,
  prEnableNumbers = 76,
  prErrorCallback = 101,  // set with SetErrorCallback
};

// Errors whose code means the connection is gone.
bool IsFatalOraError(int code);

// The session-side handler of a client error. It may clear |fail| to end
// the failing operation silently (EAbort) instead of raising the error.
using TErrorCallback = std::function<void(const EOraError& error, bool& fail)>;

class TOCIConnection {
 public:
  // The NLS settings of the server session, in the order they are applied.
  enum TNlsIndex : int {
    nlsDateLanguage,
    nlsDateFormat,
    nlsNumericCharacters,
    nlsTimeStampFormat,
    nlsTimeStampTZFormat,
  };
  struct TNlsEntry {
    const char* name;
    std::string value;
    bool set = false;  // given by the user, so kept over a disconnect
  };

  TOCIConnection();
  ~TOCIConnection();
  TOCIConnection(const TOCIConnection&) = delete;
  TOCIConnection& operator=(const TOCIConnection&) = delete;

  void SetUsername(std::string value) { username_ = std::move(value); }
  const std::string& Username() const { return username_; }
  void SetPassword(std::string value) { password_ = std::move(value); }
  const std::string& Password() const { return password_; }
  void SetServer(std::string value) { server_ = std::move(value); }
  const std::string& Server() const { return server_; }

  // The call style asked for: 0 the library's default, 1 OCI 7, 2 OCI 8.
  void SetCallStyle(TOCICallStyle style) { askedCallStyle_ = style; }
  // The call style in effect once connected.
  TOCICallStyle CallStyle() const { return callStyle_; }

  void Connect();
  void Disconnect();
  bool Connected() const { return connected_; }

  void Commit();
  void Rollback();
  void Break();

  // Cached until disconnected.
  std::string ServerVersion();
  // The largest string a bind may carry, in characters.
  int MaxStringSize();

  void SetProp(int prop, const TVariant& value);
  TVariant GetProp(int prop);
  bool AutoCommit() const { return autoCommit_; }
  void SetAutoCommit(bool on) { autoCommit_ = on; }
  bool ThreadSafety() const { return threadSafety_; }
  bool EnableIntegers() const { return enableIntegers_; }
  bool EnableNumbers() const { return enableNumbers_; }
  int CharLength() const { return charLength_; }
  int CharsetId() const { return charsetId_; }
  bool ConvertEOL() const { return convertEOL_; }
  const TNlsEntry& Nls(TNlsIndex index) const { return nls_[index]; }
  int LastError() const { return lastError_; }

  void SetErrorCallback(TErrorCallback callback) { errorCallback_ = std::move(callback); }

  // Checks a status of an OCI 8 call: nothing for success and for success
  // with information other than 24344; otherwise the error goes to the
  // error callback and is raised (EOraError), or the operation ends
  // silently (EAbort) when the callback cleared its fail flag.
  void Check(oci::sword status);
  // The same for an OCI 7 call, whose code is in |area|'s return code.
  void CheckOCI7(oci::sword status, const oci::TCdaArea* area);
  // The first half of those: the error a status stands for, read at once
  // (the next call on the error handle clears it), for a caller that
  // raises it later with RaiseError; nothing where they would not raise.
  std::optional<EOraError> ReadError(oci::sword status);
  std::optional<EOraError> ReadErrorOCI7(oci::sword status, const oci::TCdaArea* area);
  // Hands an error to the error callback and raises it (or EAbort).
  [[noreturn]] void RaiseError(const EOraError& error);

  // Holds the connection's lock while thread safety is on.
  std::unique_lock<std::recursive_mutex> Lock();

  OCISvcCtx* ServiceContext() const { return serviceContext_; }
  OCIError* ErrorHandle() const { return errorHandle_; }
  OCIEnv* Environment() const { return environment_; }
  oci::TLdaArea* LogonArea() const { return lda_.get(); }

  // The statement the connection runs for itself (ALTER SESSION, the NLS
  // query), made on first use.
  TOCICommand& InternalCommand();
  // Receives completions of statements run on worker threads; made on first
  // use, on the thread that asks (the GUI thread).
  TOCICompletionReceiver& CompletionReceiver();

 private:
  void ConnectOCI7();
  void ConnectOCI8();
  void FreeHandles();
  void ApplyNls(int index);
  void ReadNls();
  void ClearState();

  std::string username_, password_, server_;
  bool connected_ = false;
  bool disconnecting_ = false;  // a fatal error while disconnecting must not re-enter
  TOCICallStyle askedCallStyle_ = kCallStyleNone;
  TOCICallStyle callStyle_ = kCallStyleNone;
  bool autoCommit_ = true;
  bool threadSafety_ = true;
  std::recursive_mutex mutex_;
  TConnectMode connectMode_ = cmNormal;
  bool enableIntegers_ = true;
  bool enableNumbers_ = false;
  bool convertEOL_ = false;
  std::string internalName_;
  std::string charset_;
  int charsetId_ = 0;
  int charLength_ = 1;
  bool detectCharLength_ = false;
  int maxStringSize_ = 0;
  std::array<TNlsEntry, 5> nls_;
  std::string serverVersion_;
  bool ownHandles_ = true;
  OCIEnv* environment_ = nullptr;
  OCIError* errorHandle_ = nullptr;
  OCISvcCtx* serviceContext_ = nullptr;
  OCIServer* serverHandle_ = nullptr;
  OCISession* session_ = nullptr;
  std::unique_ptr<oci::TLdaArea> lda_;
  std::unique_ptr<unsigned char[]> hda_;
  int lastError_ = 0;
  TErrorCallback errorCallback_;
  std::unique_ptr<TOCICommand> internalCommand_;
  std::unique_ptr<TOCICompletionReceiver> receiver_;
};

}  // namespace calvora
