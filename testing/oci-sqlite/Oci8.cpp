// The OCI 8 functions of the stand-in client library, with the C ABI and
// the signatures of dataaccess/oci/OciApi.h.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "dataaccess/oci/OciBuffers.h"
#include "testing/oci-sqlite/Handles.h"

// C linkage and default visibility export each function under its plain name.
#define CALVORA_OCI_EXPORT extern "C" __attribute__((visibility("default")))

// Each exported function has exactly the type the binding calls it with.
#define CALVORA_CHECK_SIGNATURE(name) \
  static_assert(std::is_same_v<decltype(name), calvora::oci::name##_f>, #name " signature")

using namespace calvora::standin;

namespace {

// Null unless |handle| is registered as an error handle, so a bad or missing error handle only
// loses the error text; the call still runs.
Error* ErrorOf(const void* handle) {
  return FindAs<Error>(handle, OCI_HTYPE_ERROR);
}

// Runs |body|, turning an error into OCI_ERROR and the error record.
template <typename Body>
sword Run(const void* errorHandle, Body&& body) {
  // The record is cleared first, so after a call that succeeds OCIErrorGet answers OCI_NO_DATA
  // instead of an older error.
  Error* error = ErrorOf(errorHandle);
  if (error) {
    error->code = 0;
    error->message.clear();
  }
  try {
    // body returns its own status, which may be OCI_NO_DATA, OCI_NEED_DATA, OCI_INVALID_HANDLE or
    // OCI_SUCCESS_WITH_INFO; only a thrown error becomes OCI_ERROR. An EngineError keeps its code,
    // and any other standard exception becomes ORA-600 with its text.
    return body(error);
  } catch (const EngineError& e) {
    if (error) error->Set(e);
    return OCI_ERROR;
  } catch (const std::exception& e) {
    if (error) error->Set(EngineError(600, OraMessage(600, e.what())));
    return OCI_ERROR;
  }
}

// Writes the generic text of |code| without making the call fail; used beside OCI_NO_DATA and
// OCI_SUCCESS_WITH_INFO.
void SetError(Error* error, int code) {
  if (error) error->Set(EngineError(code, OraMessage(code)));
}

std::shared_ptr<Connection> ConnectionOf(const SvcCtx* svc) {
  // Fails with 3114 unless the context names a server handle still in the table and attached; the
  // table is checked before the server is read, so a freed server handle is never touched.
  if (!svc || !svc->server || !Find(svc->server, OCI_HTYPE_SERVER) || !svc->server->connection)
    Fail(3114);
  return svc->server->connection;
}

bool OldServer(const std::string& version) {
  // atoi reads the leading digits: "7.3.4" gives 7 and is old, "8.0.5" is old by its "8.0" prefix,
  // "8.1.7" gives 8 without that prefix and is not.
  int major = std::atoi(version.c_str());
  return major < 8 || version.rfind("8.0", 0) == 0;
}

// The status of a fetch that delivered |came| of |wanted| rows.
sword FetchStatus(Error* error, ub4 came, ub4 wanted, const Transfer& transfer) {
  // 1405 is thrown and ends as OCI_ERROR; fewer rows than wanted answer OCI_NO_DATA with 1403 even
  // when some came, and the row count tells how many; truncation is reported only when every row
  // came.
  if (transfer.nullWithoutIndicator) Fail(1405);
  if (came < wanted) {
    SetError(error, 1403);
    return OCI_NO_DATA;
  }
  if (transfer.truncated) {
    SetError(error, 24345);
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

Stmt* StmtOf(const void* p) {
  return FindAs<Stmt>(p, OCI_HTYPE_STMT);
}

}  // namespace

// ------------------------------------------------------------- environment

CALVORA_OCI_EXPORT sword OCIInitialize(ub4, void*, void* (*)(void*, size_t),
                                       void* (*)(void*, void*, size_t), void (*)(void*, void*)) {
  // The mode and the memory callbacks are ignored; only the settings are loaded.
  LoadSettings();
  return OCI_SUCCESS;
}
CALVORA_CHECK_SIGNATURE(OCIInitialize);

CALVORA_OCI_EXPORT sword OCIEnvInit(OCIEnv** envp, ub4, size_t, void** usrmempp) {
  if (!envp) return OCI_INVALID_HANDLE;
  // An environment has no environment or owner of its own; every other handle is registered under
  // one and freed with it.
  LoadSettings();
  *envp = reinterpret_cast<OCIEnv*>(Register(new Env, OCI_HTYPE_ENV, nullptr));
  // No extra user memory is ever handed out, so *usrmempp is set to null.
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}
CALVORA_CHECK_SIGNATURE(OCIEnvInit);

CALVORA_OCI_EXPORT sword OCIEnvCreate(OCIEnv** envp, ub4 mode, void*, void* (*)(void*, size_t),
                                      void* (*)(void*, void*, size_t), void (*)(void*, void*),
                                      size_t xtramem, void** usrmempp) {
  // The context and memory callbacks are dropped; the mode and extra size go to OCIEnvInit, which
  // ignores them as well.
  return OCIEnvInit(envp, mode, xtramem, usrmempp);
}
CALVORA_CHECK_SIGNATURE(OCIEnvCreate);

CALVORA_OCI_EXPORT sword OCIHandleAlloc(const void* parent, void** handle, ub4 type, size_t,
                                        void** usrmempp) {
  // The parent must itself be an environment handle; any other parent answers OCI_INVALID_HANDLE.
  Env* env = FindAs<Env>(parent, OCI_HTYPE_ENV);
  if (!env || !handle) return OCI_INVALID_HANDLE;
  Handle* h = nullptr;
  switch (type) {
    // Bind and define handles are not allocated here: they come only from the bind and define
    // calls, and any type not listed answers OCI_INVALID_HANDLE without allocating.
    case OCI_HTYPE_ERROR:
      h = new Error;
      break;
    case OCI_HTYPE_SVCCTX:
      h = new SvcCtx;
      break;
    case OCI_HTYPE_STMT:
      h = new Stmt;
      break;
    case OCI_HTYPE_SERVER:
      h = new Server;
      break;
    case OCI_HTYPE_SESSION:
      h = new SessionHandle;
      break;
    case OCI_HTYPE_TRANS:
    case OCI_HTYPE_DESCRIBE:
      h = new Plain;
      break;
    default:
      return OCI_INVALID_HANDLE;
  }
  *handle = Register(h, type, env);
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}
CALVORA_CHECK_SIGNATURE(OCIHandleAlloc);

CALVORA_OCI_EXPORT sword OCIHandleFree(void* handle, ub4 type) {
  // The handle must be registered under exactly |type|; Free also frees what it owns, so freeing a
  // statement frees its binds, defines and parameters.
  Handle* h = Find(handle, type);
  if (!h) return OCI_INVALID_HANDLE;
  Free(h);
  return OCI_SUCCESS;
}
CALVORA_CHECK_SIGNATURE(OCIHandleFree);

CALVORA_OCI_EXPORT sword OCIDescriptorAlloc(const void* parent, void** descriptor, ub4 type, size_t,
                                            void** usrmempp) {
  Env* env = FindAs<Env>(parent, OCI_HTYPE_ENV);
  if (!env || !descriptor) return OCI_INVALID_HANDLE;
  Handle* h = nullptr;
  // Only LOB locators, parameters and ROWID descriptors are made; a ROWID descriptor carries no
  // data.
  if (type == OCI_DTYPE_LOB) {
    h = new Lob;
  } else if (type == OCI_DTYPE_PARAM) {
    h = new Param;
  } else if (type == OCI_DTYPE_ROWID) {
    h = new Plain;
  } else {
    return OCI_INVALID_HANDLE;
  }
  *descriptor = Register(h, type, env);
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}
CALVORA_CHECK_SIGNATURE(OCIDescriptorAlloc);

CALVORA_OCI_EXPORT sword OCIDescriptorFree(void* descriptor, ub4 type) {
  // Descriptors live in the same table as handles, so they are freed the same way.
  return OCIHandleFree(descriptor, type);
}
CALVORA_CHECK_SIGNATURE(OCIDescriptorFree);

CALVORA_OCI_EXPORT sword OCIErrorGet(void* handle, ub4 recordNo, OraText* sqlState, sb4* errorCode,
                                     OraText* buffer, ub4 bufferSize, ub4 type) {
  // An environment never holds an error record, so asking one answers OCI_NO_DATA; any other
  // handle type answers OCI_INVALID_HANDLE.
  if (type == OCI_HTYPE_ENV && Find(handle, OCI_HTYPE_ENV)) return OCI_NO_DATA;
  Error* error = type == OCI_HTYPE_ERROR ? ErrorOf(handle) : nullptr;
  if (!error) return OCI_INVALID_HANDLE;
  // Only record 1 exists, and a cleared record (code 0) answers OCI_NO_DATA.
  if (recordNo != 1 || error->code == 0) return OCI_NO_DATA;
  // Six bytes copy the five characters and their 0 byte.
  if (sqlState) std::memcpy(sqlState, "HY000", 6);
  if (errorCode) *errorCode = error->code;
  PutCText(buffer, bufferSize, error->message);
  return OCI_SUCCESS;
}
CALVORA_CHECK_SIGNATURE(OCIErrorGet);

// ------------------------------------------------------------- attributes

CALVORA_OCI_EXPORT sword OCIAttrGet(const void* handle, ub4 handleType, void* attribute, ub4* size,
                                    ub4 attributeType, OCIError* errorHandle) {
  // The handle must be registered under handleType; an attribute the switch does not serve falls
  // through to 24315 and ends as OCI_ERROR.
  Handle* h = Find(handle, handleType);
  if (!h) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    switch (handleType) {
      case OCI_HTYPE_STMT: {
        Cursor& c = static_cast<Stmt*>(h)->cursor;
        switch (attributeType) {
          case OCI_ATTR_STMT_TYPE:
            PutAttribute<ub2>(attribute, size, c.Info().statementType);
            return OCI_SUCCESS;
          case OCI_ATTR_SQLFNCODE:
            PutAttribute<ub2>(attribute, size, c.Info().functionCode);
            return OCI_SUCCESS;
          case OCI_ATTR_PARAM_COUNT:
            PutAttribute<ub4>(attribute, size, static_cast<ub4>(c.Columns().size()));
            return OCI_SUCCESS;
          case OCI_ATTR_ROW_COUNT:
            PutAttribute<ub4>(attribute, size, static_cast<ub4>(c.rowsProcessed));
            return OCI_SUCCESS;
          case OCI_ATTR_PARSE_ERROR_OFFSET:
            PutAttribute<ub2>(attribute, size, c.parseErrorOffset);
            return OCI_SUCCESS;
          // Prefetch settings always read 0.
          case OCI_ATTR_PREFETCH_ROWS:
          case OCI_ATTR_PREFETCH_MEMORY:
            PutAttribute<ub4>(attribute, size, 0);
            return OCI_SUCCESS;
        }
        break;
      }
      case OCI_DTYPE_PARAM: {
        Param* p = static_cast<Param*>(h);
        const ColumnDesc& d = p->column;
        switch (attributeType) {
          case OCI_ATTR_DATA_SIZE:
            PutAttribute<ub2>(attribute, size, d.size);
            return OCI_SUCCESS;
          case OCI_ATTR_DATA_TYPE:
            PutAttribute<ub2>(attribute, size, d.type);
            return OCI_SUCCESS;
          case OCI_ATTR_NAME:
          case OCI_ATTR_TYPE_NAME:
          // Only the column name is filled; the type and schema names read as empty text.
          case OCI_ATTR_SCHEMA_NAME: {
            static const char kEmpty[] = "";
            const char* text = attributeType == OCI_ATTR_NAME ? d.name.c_str() : kEmpty;
            PutTextAttribute(attribute, size, text, std::strlen(text));
            return OCI_SUCCESS;
          }
          case OCI_ATTR_PRECISION:
            // Precision is written as one unsigned byte when the configured server version is
            // below 8 or starts with "8.0", and as a signed 16-bit value otherwise, so the
            // caller's variable must fit the configured version, not the statement's connection.
            if (OldServer(CurrentServerSettings().version))
              PutAttribute<ub1>(attribute, size, static_cast<ub1>(d.precision));
            else
              PutAttribute<sb2>(attribute, size, d.precision);
            return OCI_SUCCESS;
          case OCI_ATTR_SCALE:
            // Scale is written as one signed byte.
            PutAttribute<sb1>(attribute, size, d.scale);
            return OCI_SUCCESS;
          case OCI_ATTR_IS_NULL:
            PutAttribute<ub1>(attribute, size, d.nullable ? 1 : 0);
            return OCI_SUCCESS;
        }
        break;
      }
      case OCI_HTYPE_SVCCTX: {
        SvcCtx* s = static_cast<SvcCtx*>(h);
        if (attributeType == 5) {  // the environment
          PutAttribute<void*>(attribute, size, s->env);
          return OCI_SUCCESS;
        }
        if (attributeType == OCI_ATTR_SERVER) {
          PutAttribute<void*>(attribute, size, s->server);
          return OCI_SUCCESS;
        }
        if (attributeType == OCI_ATTR_SESSION) {
          PutAttribute<void*>(attribute, size, s->session);
          return OCI_SUCCESS;
        }
        if (attributeType == OCI_ATTR_CHARSET_ID) {
          PutAttribute<ub2>(attribute, size, s->charsetId);
          return OCI_SUCCESS;
        }
        break;
      }
      case OCI_HTYPE_SESSION: {
        SessionHandle* s = static_cast<SessionHandle*>(h);
        if (attributeType == OCI_ATTR_USERNAME || attributeType == OCI_ATTR_PASSWORD) {
          const std::string& text = attributeType == OCI_ATTR_USERNAME ? s->user : s->password;
          PutTextAttribute(attribute, size, text.c_str(), text.size());
          return OCI_SUCCESS;
        }
        break;
      }
    }
    Fail(24315);
  });
}
CALVORA_CHECK_SIGNATURE(OCIAttrGet);

CALVORA_OCI_EXPORT sword OCIAttrSet(void* handle, ub4 handleType, void* attribute, ub4 size,
                                    ub4 attributeType, OCIError* errorHandle) {
  Handle* h = Find(handle, handleType);
  if (!h) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    auto text = [&]() {
      // Text attributes take exactly |size| bytes, so no 0 byte is needed; a null pointer gives
      // the empty string.
      const char* p = static_cast<const char*>(attribute);
      return p ? std::string(p, size) : std::string();
    };
    switch (handleType) {
      case OCI_HTYPE_SVCCTX: {
        SvcCtx* s = static_cast<SvcCtx*>(h);
        if (attributeType == OCI_ATTR_SERVER) {
          // A pointer that is not a registered server clears the context's server before
          // OCI_INVALID_HANDLE is answered, so a failed set leaves the context with none and
          // writes no error record.
          s->server = FindAs<Server>(attribute, OCI_HTYPE_SERVER);
          if (!s->server) return OCI_INVALID_HANDLE;
          return OCI_SUCCESS;
        }
        if (attributeType == OCI_ATTR_SESSION) {
          // As for the server: a failed set leaves the context with no session.
          s->session = FindAs<SessionHandle>(attribute, OCI_HTYPE_SESSION);
          if (!s->session) return OCI_INVALID_HANDLE;
          return OCI_SUCCESS;
        }
        if (attributeType == OCI_ATTR_CHARSET_ID) {
          // The attribute points at a 16-bit id copied as it lies in memory; OCIAttrGet gives it
          // back.
          if (attribute) std::memcpy(&s->charsetId, attribute, sizeof s->charsetId);
          return OCI_SUCCESS;
        }
        break;
      }
      case OCI_HTYPE_SESSION: {
        SessionHandle* s = static_cast<SessionHandle*>(h);
        if (attributeType == OCI_ATTR_USERNAME) {
          s->user = text();
          return OCI_SUCCESS;
        }
        if (attributeType == OCI_ATTR_PASSWORD) {
          s->password = text();
          return OCI_SUCCESS;
        }
        break;
      }
      case OCI_HTYPE_SERVER:
        // The internal name is accepted and dropped.
        if (attributeType == OCI_ATTR_INTERNAL_NAME) return OCI_SUCCESS;
        break;
      case OCI_HTYPE_STMT:
        if (attributeType == OCI_ATTR_PREFETCH_ROWS || attributeType == OCI_ATTR_PREFETCH_MEMORY)
          return OCI_SUCCESS;  // every row is at hand already
        break;
      case OCI_HTYPE_DEFINE:
      case OCI_HTYPE_BIND:
        // One character set: the database's bytes pass unchanged.
        if (attributeType == OCI_ATTR_CHARSET_ID) return OCI_SUCCESS;
        break;
    }
    Fail(24315);
  });
}
CALVORA_CHECK_SIGNATURE(OCIAttrSet);

CALVORA_OCI_EXPORT sword OCIParamGet(const void* handle, ub4 handleType, OCIError* errorHandle,
                                     void** param, ub4 position) {
  // Only statements have parameters; another handle type answers OCI_INVALID_HANDLE.
  Stmt* stmt = handleType == OCI_HTYPE_STMT ? StmtOf(handle) : nullptr;
  if (!stmt || !param) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    const auto& columns = stmt->cursor.Columns();
    // Positions count from 1; 0 or past the last column fails with 24334.
    if (position < 1 || position > columns.size()) Fail(24334);
    // Each call registers a new Param holding the column, owned by the statement, so it is freed
    // with the statement or by OCIDescriptorFree; two calls for one column give two descriptors.
    Param* p = new Param;
    p->column = columns[position - 1];
    *param = Register(p, OCI_DTYPE_PARAM, stmt->env, stmt);
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIParamGet);

// ------------------------------------------------------------- connection

CALVORA_OCI_EXPORT sword OCIServerAttach(OCIServer* serverHandle, OCIError* errorHandle,
                                         const OraText* dblink, sb4 dblinkLength, ub4) {
  Server* server = FindAs<Server>(serverHandle, OCI_HTYPE_SERVER);
  if (!server) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    // A server handle attaches once; a second attach without a detach fails with 24309.
    if (server->connection) Fail(24309);
    ServerCall(nullptr);
    auto connection = std::make_shared<Connection>();
    connection->settings = CurrentServerSettings();
    const char* text = reinterpret_cast<const char*>(dblink);
    // A null link gives an empty name, a negative length reads to the first 0 byte, any other
    // length takes exactly that many bytes.
    connection->server = !text              ? std::string()
                         : dblinkLength < 0 ? std::string(text)
                                            : std::string(text, static_cast<size_t>(dblinkLength));
    ResolveDatabase(connection->settings, connection->server);
    // The connection is stored only after ResolveDatabase returned, so a throw from it leaves the
    // server handle unattached.
    server->connection = connection;
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIServerAttach);

CALVORA_OCI_EXPORT sword OCIServerDetach(OCIServer* serverHandle, OCIError* errorHandle, ub4) {
  Server* server = FindAs<Server>(serverHandle, OCI_HTYPE_SERVER);
  if (!server) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    if (!server->connection) Fail(24324 /* service handle not initialized */);
    // A session on the connection is aborted, not logged off, before the server lets go of it;
    // statements that executed on it still hold the connection through their own shared pointers.
    if (server->connection->session) server->connection->session->Abort();
    server->connection.reset();
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIServerDetach);

CALVORA_OCI_EXPORT sword OCISessionBegin(OCISvcCtx* context, OCIError* errorHandle,
                                         OCISession* sessionHandle, ub4 credentials, ub4 mode) {
  SvcCtx* svc = FindAs<SvcCtx>(context, OCI_HTYPE_SVCCTX);
  SessionHandle* session = FindAs<SessionHandle>(sessionHandle, OCI_HTYPE_SESSION);
  if (!svc || !session) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    std::shared_ptr<Connection> connection = ConnectionOf(svc);
    ServerCall(connection.get());
    // Checked in this order: external credentials give 3001, SYSDBA or SYSOPER give 1031, a
    // session already logged on gives 24309. User and password are those set earlier on the
    // session handle with OCIAttrSet.
    if (credentials == OCI_CRED_EXT) Fail(3001, "external credentials");
    if (mode & (OCI_SYSDBA | OCI_SYSOPER)) Fail(1031);
    if (connection->session && connection->session->LoggedOn()) Fail(24309);
    connection->session =
        Session::Logon(connection->settings, connection->server, session->user, session->password);
    // A context that already names a session keeps it, though the connection's session is replaced
    // by the new logon.
    if (!svc->session) svc->session = session;
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCISessionBegin);

CALVORA_OCI_EXPORT sword OCISessionEnd(OCISvcCtx* context, OCIError* errorHandle, OCISession*,
                                       ub4) {
  SvcCtx* svc = FindAs<SvcCtx>(context, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    std::shared_ptr<Connection> connection = ConnectionOf(svc);
    ServerCall(connection.get());
    // The session handle argument is ignored: the session of the context's connection is the one
    // logged off.
    connection->LoggedOn().Logoff();
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCISessionEnd);

CALVORA_OCI_EXPORT sword OCIServerVersion(void* handle, OCIError* errorHandle, OraText* buffer,
                                          ub4 bufferSize, ub1 handleType) {
  Handle* h = Find(handle, handleType);
  // Only service contexts and server handles have a version; a server handle may be unattached,
  // hence the null check below.
  if (!h || (handleType != OCI_HTYPE_SVCCTX && handleType != OCI_HTYPE_SERVER))
    return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    std::shared_ptr<Connection> connection = handleType == OCI_HTYPE_SERVER
                                                 ? static_cast<Server*>(h)->connection
                                                 : ConnectionOf(static_cast<SvcCtx*>(h));
    if (!connection) Fail(3114);
    ServerCall(connection.get());
    // The banner is built from the version in the connection's settings.
    std::string banner = ServerBanner(connection->settings.version);
    PutCText(buffer, bufferSize, banner);
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIServerVersion);

CALVORA_OCI_EXPORT sword OCIPasswordChange(OCISvcCtx*, OCIError* errorHandle, const OraText*, ub4,
                                           const OraText*, ub4, const OraText*, ub4, ub4) {
  // Always fails with 3001 through Run, so the error record holds the text.
  return Run(errorHandle, [](Error*) -> sword { Fail(3001, "OCIPasswordChange"); });
}
CALVORA_CHECK_SIGNATURE(OCIPasswordChange);

namespace {
// End is Commit or Rollback, fixed at compile time; failures go to the error handle.
template <void (Session::*End)()>
sword EndTransaction(OCISvcCtx* context, OCIError* errorHandle) {
  SvcCtx* svc = FindAs<SvcCtx>(context, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    std::shared_ptr<Connection> connection = ConnectionOf(svc);
    ServerCall(connection.get());
    (connection->LoggedOn().*End)();
    return OCI_SUCCESS;
  });
}
}  // namespace

CALVORA_OCI_EXPORT sword OCITransCommit(OCISvcCtx* context, OCIError* errorHandle, ub4) {
  return EndTransaction<&Session::Commit>(context, errorHandle);
}
CALVORA_CHECK_SIGNATURE(OCITransCommit);

CALVORA_OCI_EXPORT sword OCITransRollback(OCISvcCtx* context, OCIError* errorHandle, ub4) {
  return EndTransaction<&Session::Rollback>(context, errorHandle);
}
CALVORA_CHECK_SIGNATURE(OCITransRollback);

// Every call runs to its end at once: there is nothing to break.
CALVORA_OCI_EXPORT sword OCIBreak(void* handle, OCIError*) {
  // Any handle in the table, of any type, succeeds; an unknown pointer answers OCI_INVALID_HANDLE.
  return Find(handle) ? OCI_SUCCESS : OCI_INVALID_HANDLE;
}
CALVORA_CHECK_SIGNATURE(OCIBreak);

CALVORA_OCI_EXPORT sword OCILdaToSvcCtx(OCISvcCtx**, OCIError* errorHandle, TLdaArea*) {
  return Run(errorHandle, [](Error*) -> sword { Fail(3001, "OCILdaToSvcCtx"); });
}
CALVORA_CHECK_SIGNATURE(OCILdaToSvcCtx);

// The logon area then names the same logged-on connection, so that OCI 7
// calls run on it (a program talking to an Oracle 7 server does this).
CALVORA_OCI_EXPORT sword OCISvcCtxToLda(OCISvcCtx* context, OCIError* errorHandle, TLdaArea* lda) {
  SvcCtx* svc = FindAs<SvcCtx>(context, OCI_HTYPE_SVCCTX);
  if (!svc || !lda) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    std::shared_ptr<Connection> connection = ConnectionOf(svc);
    // The connection must pass LoggedOn before the logon area is attached to it.
    connection->LoggedOn();
    AttachLogonArea(lda, connection);
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCISvcCtxToLda);

// ------------------------------------------------------------- statements

CALVORA_OCI_EXPORT sword OCIStmtPrepare(OCIStmt* statement, OCIError* errorHandle,
                                        const OraText* text, ub4 textLength, ub4, ub4) {
  Stmt* stmt = StmtOf(statement);
  if (!stmt) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    // A new text drops the binds and defines of the old one, with their handles.
    FreeOwned(stmt, OCI_HTYPE_BIND);
    // Freeing the handles makes the program's old OCIBind and OCIDefine pointers unknown to the
    // table, so using them answers OCI_INVALID_HANDLE; parameter descriptors are kept.
    FreeOwned(stmt, OCI_HTYPE_DEFINE);
    stmt->cursor.ClearBuffers();
    // Exactly textLength bytes are taken; a null text prepares the empty string.
    stmt->cursor.Prepare(text ? std::string(reinterpret_cast<const char*>(text), textLength)
                              : std::string());
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIStmtPrepare);

namespace {

sword Fetch(Stmt* stmt, Error* error, ub4 rows, ub2 orientation, sb4 offset) {
  Cursor& c = stmt->cursor;
  // The fetch runs on the connection of the statement's last execute, since no context is passed
  // to it.
  ServerCall(stmt->connection.get());
  // 24337 when nothing was prepared, 24338 when prepared but not executed.
  if (!c.Executed()) Fail(c.Prepared() ? 24338 : 24337);
  Transfer transfer;
  if (!c.Scrollable()) {
    // A forward-only cursor takes only DEFAULT and NEXT; any other orientation fails with 24391.
    if (orientation != OCI_DEFAULT && orientation != OCI_FETCH_NEXT) Fail(24391);
    // Fetching 0 rows cancels the cursor and succeeds.
    if (rows == 0) {
      c.Cancel();
      return OCI_SUCCESS;
    }
    ub4 came = c.FetchNext(rows, transfer);
    return FetchStatus(error, came, rows, transfer);
  }
  // Rows of a scrollable result count from 1; position is the last row delivered and firstOfBlock
  // the first row of the last block, with 0 meaning before the first row and count + 1 after the
  // last.
  long count = static_cast<long>(c.RowCount());
  long start = 0, wanted = rows;
  switch (orientation) {
    case OCI_DEFAULT:
    case OCI_FETCH_NEXT:
      start = static_cast<long>(c.position) + 1;
      break;
    case OCI_FETCH_FIRST:
      start = 1;
      break;
    case OCI_FETCH_LAST:
      start = count;
      wanted = 1;
      break;
    // PRIOR takes the rows ending just before the last block: after rows 4 to 6 with rows 3 it
    // takes 1 to 3; after rows 2 to 4 it takes only row 1 and answers OCI_NO_DATA since fewer than
    // 3 came; after a block starting at 1, wanted becomes 0.
    case OCI_FETCH_PRIOR:
      start = static_cast<long>(c.firstOfBlock) - wanted;
      if (start < 1) {
        wanted = static_cast<long>(c.firstOfBlock) - 1;
        start = 1;
      }
      break;
    // ABSOLUTE counts from 1; RELATIVE counts from the current row, so offset 0 refetches it and
    // -1 takes the one before.
    case OCI_FETCH_ABSOLUTE:
      start = offset;
      break;
    case OCI_FETCH_RELATIVE:
      start = static_cast<long>(c.position) + offset;
      break;
    default:
      Fail(24391);
  }
  // A start outside 1 to count leaves the cursor before the first row or after the last: with
  // count 10 and position 10, NEXT gives start 11 and position 11, so further NEXT calls keep
  // answering OCI_NO_DATA.
  if (start < 1 || start > count || wanted <= 0) {
    c.position = start < 1 ? 0 : static_cast<ub4>(count + 1);
    c.firstOfBlock = c.position;
    SetError(error, 1403);
    return OCI_NO_DATA;
  }
  // Fetch takes a 0-based index, hence start - 1: NEXT after rows 1 to 3 with rows 3 gives start
  // 4, index 3, then firstOfBlock 4 and position 6.
  ub4 came = c.Fetch(static_cast<ub4>(start - 1), static_cast<ub4>(wanted), transfer);
  c.firstOfBlock = static_cast<ub4>(start);
  c.position = static_cast<ub4>(start) + came - 1;
  return FetchStatus(error, came, rows, transfer);
}

}  // namespace

CALVORA_OCI_EXPORT sword OCIStmtExecute(OCISvcCtx* context, OCIStmt* statement,
                                        OCIError* errorHandle, ub4 iterations, ub4 rowOffset,
                                        const OCISnapshot*, OCISnapshot*, ub4 mode) {
  SvcCtx* svc = FindAs<SvcCtx>(context, OCI_HTYPE_SVCCTX);
  Stmt* stmt = StmtOf(statement);
  if (!svc || !stmt) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error* error) -> sword {
    std::shared_ptr<Connection> connection = ConnectionOf(svc);
    ServerCall(connection.get());
    if (rowOffset) Fail(3001, "a row offset in OCIStmtExecute");
    // Stored before anything else so that later fetches, which get no context, run on this
    // connection.
    stmt->connection = connection;
    Cursor& c = stmt->cursor;
    // A describe-only execute neither compiles nor asks for pieces.
    bool describeOnly = mode & OCI_DESCRIBE_ONLY;
    ub4 iteration = 0;
    if (!describeOnly) {
      c.Compile(connection);
      // A DATA_AT_EXEC bind still missing pieces stops the execute with OCI_NEED_DATA; the
      // iteration count is kept so OCIStmtGetPieceInfo and OCIStmtSetPieceInfo ask the same
      // question, and the program then calls OCIStmtExecute again.
      if (c.PendingPieces(iterations, iteration)) {
        stmt->pieceIterations = iterations;
        return OCI_NEED_DATA;
      }
    }
    c.Execute(connection, iterations, describeOnly, mode & OCI_STMT_SCROLLABLE_READONLY,
              mode & OCI_COMMIT_ON_SUCCESS);
    // A warning answers OCI_SUCCESS_WITH_INFO with its code in the error record, and then no rows
    // are fetched even for a query.
    if (!describeOnly && c.Warning()) {
      SetError(error, c.Warning());
      return OCI_SUCCESS_WITH_INFO;
    }
    if (describeOnly || c.Info().kind != StatementKind::kQuery || iterations == 0)
      return OCI_SUCCESS;
    // A query executed with iterations fetches that many rows at once.
    Transfer transfer;
    // Iterations 10 on a 4-row result fetch rows 1 to 4, set firstOfBlock 1 and position 4, and
    // answer OCI_NO_DATA with 1403 since fewer than 10 came.
    ub4 came =
        c.Scrollable() ? c.Fetch(0, iterations, transfer) : c.FetchNext(iterations, transfer);
    c.firstOfBlock = came ? 1 : 0;
    c.position = came;
    return FetchStatus(error, came, iterations, transfer);
  });
}
CALVORA_CHECK_SIGNATURE(OCIStmtExecute);

CALVORA_OCI_EXPORT sword OCIStmtFetch(OCIStmt* statement, OCIError* errorHandle, ub4 rows,
                                      ub2 orientation, ub4) {
  Stmt* stmt = StmtOf(statement);
  if (!stmt) return OCI_INVALID_HANDLE;
  // With offset 0, ABSOLUTE gives no data and RELATIVE refetches the current row, if any.
  return Run(errorHandle, [&](Error* error) { return Fetch(stmt, error, rows, orientation, 0); });
}
CALVORA_CHECK_SIGNATURE(OCIStmtFetch);

CALVORA_OCI_EXPORT sword OCIStmtFetch2(OCIStmt* statement, OCIError* errorHandle, ub4 rows,
                                       ub2 orientation, sb4 offset, ub4) {
  Stmt* stmt = StmtOf(statement);
  if (!stmt) return OCI_INVALID_HANDLE;
  return Run(errorHandle,
             [&](Error* error) { return Fetch(stmt, error, rows, orientation, offset); });
}
CALVORA_CHECK_SIGNATURE(OCIStmtFetch2);

// Piecewise input: the execute answered OCI_NEED_DATA for a bind made with
// OCI_DATA_AT_EXEC; the program learns which and gives its pieces.
CALVORA_OCI_EXPORT sword OCIStmtGetPieceInfo(OCIStmt* statement, OCIError* errorHandle,
                                             void** handle, ub4* handleType, ub1* inOut,
                                             ub4* iteration, ub4* index, ub1* piece) {
  Stmt* stmt = StmtOf(statement);
  if (!stmt) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    // at receives the waiting iteration; the first bind still waiting is given, so the answer
    // stays the same until that bind's pieces are complete.
    ub4 at = 0;
    BufferSpec* b = stmt->cursor.PendingPieces(stmt->pieceIterations, at);
    if (!b) Fail(3001, "OCIStmtGetPieceInfo without a piece to give");
    if (handle) *handle = b->handle;
    if (handleType) *handleType = OCI_HTYPE_BIND;
    if (inOut) *inOut = kPieceIn;
    if (iteration) *iteration = at;
    if (index) *index = 0;
    // FIRST_PIECE until a piece of that iteration has been given, NEXT_PIECE after.
    if (piece) *piece = b->pieces[at].started ? OCI_NEXT_PIECE : OCI_FIRST_PIECE;
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIStmtGetPieceInfo);

CALVORA_OCI_EXPORT sword OCIStmtSetPieceInfo(void* handle, ub4 handleType, OCIError* errorHandle,
                                             const void* buffer, ub4* length, ub1 piece,
                                             const void* indicator, ub2* returnCode) {
  // Only bind handles take pieces.
  BindHandle* bind =
      handleType == OCI_HTYPE_BIND ? FindAs<BindHandle>(handle, OCI_HTYPE_BIND) : nullptr;
  if (!bind) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) -> sword {
    Stmt* stmt = static_cast<Stmt*>(bind->owner);
    ub4 at = 0;
    // The bind must be the one the execute waits for, at the iteration it waits for; pieces for
    // any other bind fail with 3001.
    if (stmt->cursor.PendingPieces(stmt->pieceIterations, at) != bind->spec)
      Fail(3001, "pieces for a bind the execute does not wait for");
    BufferSpec::Pieces& p = bind->spec->pieces[at];
    // An indicator of -1 marks the value NULL; each piece's data is appended, and the value is
    // complete once a LAST or ONE piece arrives.
    if (indicator && *static_cast<const sb2*>(indicator) == -1) p.null = true;
    if (buffer && length) p.data.append(static_cast<const char*>(buffer), *length);
    p.started = true;
    p.complete = piece == OCI_LAST_PIECE || piece == OCI_ONE_PIECE;
    if (returnCode) *returnCode = 0;
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIStmtSetPieceInfo);

namespace {

// The bind or define handle of |spec| on |stmt|, made on first use.
template <typename H>
H* HandleOf(Stmt* stmt, BufferSpec* spec, ub4 type) {
  // Always registers a new handle owned by the statement; reusing an existing one is the caller's
  // choice.
  H* h = new H;
  h->spec = spec;
  return static_cast<H*>(Register(h, type, stmt->env, stmt));
}

sword Bind(Stmt* stmt, BufferSpec& spec, OCIBind** bind, void* value, sb4 valueSize, ub2 type,
           void* indicator, ub2* actualLength, ub2* returnCode, ub4 maxArrayLength,
           ub4* currentElements, ub4 mode) {
  // maxArrayLength must be 0, so maxElements is always stored as 0.
  if (maxArrayLength) Fail(3001, "PL/SQL table binds");
  spec.value = static_cast<char*>(value);
  spec.size = valueSize;
  spec.type = type;
  spec.indicator = static_cast<sb2*>(indicator);
  spec.length = actualLength;
  spec.returnCode = returnCode;
  // A bind resets the strides and drops pieces given so far, so OCIBindArrayOfStruct must follow
  // the bind it changes.
  spec.valueSkip = spec.indicatorSkip = spec.lengthSkip = spec.returnCodeSkip = 0;
  spec.maxElements = maxArrayLength;
  spec.currentElements = currentElements;
  spec.atExec = mode & OCI_DATA_AT_EXEC;
  spec.pieces.clear();
  // The caller's *bind is reused only when it is a registered bind handle for this very spec;
  // otherwise a new one is made, and the old one stays registered until freed with the statement
  // or by the next prepare.
  BindHandle* h = bind ? FindAs<BindHandle>(*bind, OCI_HTYPE_BIND) : nullptr;
  if (!h || h->spec != &spec) h = HandleOf<BindHandle>(stmt, &spec, OCI_HTYPE_BIND);
  spec.handle = h;
  if (bind) *bind = reinterpret_cast<OCIBind*>(h);
  return OCI_SUCCESS;
}

}  // namespace

CALVORA_OCI_EXPORT sword OCIBindByName(OCIStmt* statement, OCIBind** bind, OCIError* errorHandle,
                                       const OraText* name, sb4 nameLength, void* value,
                                       sb4 valueSize, ub2 type, void* indicator, ub2* actualLength,
                                       ub2* returnCode, ub4 maxArrayLength, ub4* currentElements,
                                       ub4 mode) {
  Stmt* stmt = StmtOf(statement);
  if (!stmt || !name) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) {
    const char* text = reinterpret_cast<const char*>(name);
    // A negative nameLength means the name ends at its first 0 byte.
    std::string n = nameLength < 0 ? std::string(text) : std::string(text, size_t(nameLength));
    return Bind(stmt, stmt->cursor.BindByName(n), bind, value, valueSize, type, indicator,
                actualLength, returnCode, maxArrayLength, currentElements, mode);
  });
}
CALVORA_CHECK_SIGNATURE(OCIBindByName);

CALVORA_OCI_EXPORT sword OCIBindByPos(OCIStmt* statement, OCIBind** bind, OCIError* errorHandle,
                                      ub4 position, void* value, sb4 valueSize, ub2 type,
                                      void* indicator, ub2* actualLength, ub2* returnCode,
                                      ub4 maxArrayLength, ub4* currentElements, ub4 mode) {
  Stmt* stmt = StmtOf(statement);
  if (!stmt) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) {
    // Positions count from 1; 0 fails with 1036.
    if (position == 0) Fail(1036);
    return Bind(stmt, stmt->cursor.BindByPosition(position), bind, value, valueSize, type,
                indicator, actualLength, returnCode, maxArrayLength, currentElements, mode);
  });
}
CALVORA_CHECK_SIGNATURE(OCIBindByPos);

CALVORA_OCI_EXPORT sword OCIBindArrayOfStruct(OCIBind* bind, OCIError* errorHandle, ub4 valueSkip,
                                              ub4 indicatorSkip, ub4 lengthSkip,
                                              ub4 returnCodeSkip) {
  BindHandle* h = FindAs<BindHandle>(bind, OCI_HTYPE_BIND);
  if (!h) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) {
    // The strides go straight into the spec the handle points at; a later bind of the same
    // placeholder resets them.
    h->spec->valueSkip = valueSkip;
    h->spec->indicatorSkip = indicatorSkip;
    h->spec->lengthSkip = lengthSkip;
    h->spec->returnCodeSkip = returnCodeSkip;
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIBindArrayOfStruct);

CALVORA_OCI_EXPORT sword
OCIBindDynamic(OCIBind*, OCIError* errorHandle, void*,
               sb4 (*)(void*, OCIBind*, ub4, ub4, void**, ub4*, ub1*, void**), void*,
               sb4 (*)(void*, OCIBind*, ub4, ub4, void**, ub4**, ub1*, void**, ub2**)) {
  // Fails with 3001 through Run, so the error record names what is not served.
  return Run(errorHandle, [](Error*) -> sword { Fail(3001, "OCIBindDynamic"); });
}
CALVORA_CHECK_SIGNATURE(OCIBindDynamic);

CALVORA_OCI_EXPORT sword OCIBindObject(OCIBind*, OCIError* errorHandle, const OCIType*, void**,
                                       ub4*, void**, ub4*) {
  return Run(errorHandle, [](Error*) -> sword { Fail(3001, "object types"); });
}
CALVORA_CHECK_SIGNATURE(OCIBindObject);

CALVORA_OCI_EXPORT sword OCIDefineByPos(OCIStmt* statement, OCIDefine** define,
                                        OCIError* errorHandle, ub4 position, void* value,
                                        sb4 valueSize, ub2 type, void* indicator, ub2* returnLength,
                                        ub2* returnCode, ub4 mode) {
  Stmt* stmt = StmtOf(statement);
  if (!stmt) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) {
    // Only OCI_DEFAULT mode is served; positions count from 1.
    if (mode != OCI_DEFAULT) Fail(3001, "dynamic defines");
    if (position == 0) Fail(1007);
    BufferSpec& spec = stmt->cursor.Define(position);
    spec.value = static_cast<char*>(value);
    spec.size = valueSize;
    spec.type = type;
    spec.indicator = static_cast<sb2*>(indicator);
    spec.length = returnLength;
    spec.returnCode = returnCode;
    // Strides reset as for binds, so OCIDefineArrayOfStruct must come after.
    spec.valueSkip = spec.indicatorSkip = spec.lengthSkip = spec.returnCodeSkip = 0;
    // Reused only when *define is a registered define handle for this very spec.
    DefineHandle* h = define ? FindAs<DefineHandle>(*define, OCI_HTYPE_DEFINE) : nullptr;
    if (!h || h->spec != &spec) h = HandleOf<DefineHandle>(stmt, &spec, OCI_HTYPE_DEFINE);
    if (define) *define = reinterpret_cast<OCIDefine*>(h);
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIDefineByPos);

CALVORA_OCI_EXPORT sword OCIDefineArrayOfStruct(OCIDefine* define, OCIError* errorHandle,
                                                ub4 valueSkip, ub4 indicatorSkip, ub4 lengthSkip,
                                                ub4 returnCodeSkip) {
  DefineHandle* h = FindAs<DefineHandle>(define, OCI_HTYPE_DEFINE);
  if (!h) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) {
    h->spec->valueSkip = valueSkip;
    h->spec->indicatorSkip = indicatorSkip;
    h->spec->lengthSkip = lengthSkip;
    h->spec->returnCodeSkip = returnCodeSkip;
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCIDefineArrayOfStruct);

CALVORA_OCI_EXPORT sword OCIDefineDynamic(OCIDefine*, OCIError* errorHandle, void*,
                                          sb4 (*)(void*, OCIDefine*, ub4, void**, ub4**, ub1*,
                                                  void**, ub2**)) {
  return Run(errorHandle, [](Error*) -> sword { Fail(3001, "OCIDefineDynamic"); });
}
CALVORA_CHECK_SIGNATURE(OCIDefineDynamic);

CALVORA_OCI_EXPORT sword OCIDefineObject(OCIDefine*, OCIError* errorHandle, const OCIType*, void**,
                                         ub4*, void**, ub4*) {
  return Run(errorHandle, [](Error*) -> sword { Fail(3001, "object types"); });
}
CALVORA_CHECK_SIGNATURE(OCIDefineObject);

CALVORA_OCI_EXPORT sword OCIDescribeAny(OCISvcCtx*, OCIError* errorHandle, void*, ub4, ub1, ub1,
                                        ub1, OCIDescribe*) {
  return Run(errorHandle, [](Error*) -> sword { Fail(3001, "OCIDescribeAny"); });
}
CALVORA_CHECK_SIGNATURE(OCIDescribeAny);

// ------------------------------------------------------------------ LOBs

namespace {

LobData& LobAt(const OCILobLocator* locator, bool mustBeInitialised = true) {
  // The locator must be a registered LOB descriptor and, unless |mustBeInitialised| is false,
  // marked initialised; either failure gives 22275.
  LobData* lob = LobOf(locator);
  if (!lob || (mustBeInitialised && !lob->initialized)) Fail(22275);
  return *lob;
}

LobData& WritableLob(const OCILobLocator* locator) {
  LobData& lob = LobAt(locator);
  // Only a temporary LOB or one tied to a row can change; the 3001 text names the ways around.
  if (!lob.temporary && !lob.row)
    Fail(3001,
         "changing a LOB through a fetched locator (write a temporary LOB and bind it, or "
         "change the locator RETURNING ... INTO gives)");
  return lob;
}

// A changed LOB of a row goes to the row at once.
void Store(const LobData& lob) {
  // A temporary LOB stays in memory; a row LOB is written whole through its connection after every
  // change, as text or bytes by its kind.
  if (!lob.row) return;
  lob.connection->LoggedOn().WriteLob(
      *lob.row, lob.character ? Value::Text(lob.data) : Value::Bytes(lob.data));
}

template <typename Body>
sword LobCall(OCISvcCtx* context, OCIError* errorHandle, Body&& body) {
  SvcCtx* svc = FindAs<SvcCtx>(context, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error* error) -> sword {
    // The context must be attached and logged on before the locator is looked at.
    std::shared_ptr<Connection> connection = ConnectionOf(svc);
    ServerCall(connection.get());
    connection->LoggedOn();
    return body(error);
  });
}

sword Unsupported(OCIError* errorHandle, const char* what) {
  return Run(errorHandle, [&](Error*) -> sword { Fail(3001, what); });
}

}  // namespace

CALVORA_OCI_EXPORT sword OCILobGetLength(OCISvcCtx* context, OCIError* errorHandle,
                                         OCILobLocator* locator, ub4* length) {
  // The length is the byte count of the data held.
  return LobCall(context, errorHandle, [&](Error*) {
    *length = static_cast<ub4>(LobAt(locator).data.size());
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobGetLength);

CALVORA_OCI_EXPORT sword OCILobRead(OCISvcCtx* context, OCIError* errorHandle,
                                    OCILobLocator* locator, ub4* amount, ub4 offset, void* buffer,
                                    ub4 bufferLength, void* callbackContext,
                                    OCICallbackLobRead callback, ub2, ub1) {
  return LobCall(context, errorHandle, [&](Error* error) -> sword {
    const std::string& data = LobAt(locator).data;
    // Offsets count from 1 and 0 fails with 24801; an offset past the end answers OCI_NO_DATA with
    // *amount 0.
    if (offset < 1) Fail(24801 /* illegal parameter value */);
    size_t start = offset - 1;
    if (start >= data.size()) {
      *amount = 0;
      SetError(error, 1403);
      return OCI_NO_DATA;
    }
    size_t n = data.size() - start;
    // *amount 0 reads to the end: 10 bytes from offset 4 give n 7, *amount 5 gives 5.
    if (*amount && *amount < n) n = *amount;
    if (!callback) {
      // Without a callback the whole amount must fit one buffer.
      if (n > bufferLength)
        Fail(3001, "polling LOB reads (give a buffer for the whole amount or a callback)");
      std::memcpy(buffer, data.data() + start, n);
      *amount = static_cast<ub4>(n);
      return OCI_SUCCESS;
    }
    if (bufferLength == 0) Fail(24801);
    // With a callback the buffer is refilled and passed on until n bytes are done: n 7 with
    // bufferLength 3 gives pieces 3, 3 and 1 marked FIRST, NEXT and LAST, n 3 one ONE piece; a
    // nonzero callback result stops early, but *amount still reports n.
    for (size_t done = 0; done < n;) {
      size_t piece = std::min<size_t>(bufferLength, n - done);
      std::memcpy(buffer, data.data() + start + done, piece);
      ub1 which = n <= bufferLength   ? OCI_ONE_PIECE
                  : done == 0         ? OCI_FIRST_PIECE
                  : done + piece == n ? OCI_LAST_PIECE
                                      : OCI_NEXT_PIECE;
      done += piece;
      if (callback(callbackContext, buffer, static_cast<ub4>(piece), which) != 0) break;
    }
    *amount = static_cast<ub4>(n);
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobRead);

CALVORA_OCI_EXPORT sword OCILobWrite(OCISvcCtx* context, OCIError* errorHandle,
                                     OCILobLocator* locator, ub4* amount, ub4 offset, void* buffer,
                                     ub4 bufferLength, ub1 piece, void*,
                                     OCICallbackLobWrite callback, ub2, ub1) {
  return LobCall(context, errorHandle, [&](Error*) {
    LobData& lob = WritableLob(locator);
    if (piece != OCI_ONE_PIECE || callback) Fail(3001, "piecewise LOB writes");
    if (offset < 1) Fail(24801);
    // *amount 0, or one larger than the buffer, writes the whole buffer.
    size_t n = *amount && *amount < bufferLength ? *amount : bufferLength;
    size_t start = offset - 1;
    // Writing past the end pads the gap with spaces for a character LOB and 0 bytes otherwise:
    // "ab" with "xy" at offset 5 gives "ab  xy".
    if (lob.data.size() < start) lob.data.resize(start, lob.character ? ' ' : '\0');
    if (lob.data.size() < start + n) lob.data.resize(start + n);
    std::memcpy(&lob.data[start], buffer, n);
    *amount = static_cast<ub4>(n);
    Store(lob);
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobWrite);

CALVORA_OCI_EXPORT sword OCILobTrim(OCISvcCtx* context, OCIError* errorHandle,
                                    OCILobLocator* locator, ub4 newLength) {
  return LobCall(context, errorHandle, [&](Error*) {
    LobData& lob = WritableLob(locator);
    // Trim only shortens; a longer length fails with 22926, an equal one stores the data again.
    if (newLength > lob.data.size()) Fail(22926);
    lob.data.resize(newLength);
    Store(lob);
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobTrim);

CALVORA_OCI_EXPORT sword OCILobCreateTemporary(OCISvcCtx* context, OCIError* errorHandle,
                                               OCILobLocator* locator, ub2, ub1, ub1 lobType,
                                               boolean, OCIDuration) {
  SvcCtx* svc = FindAs<SvcCtx>(context, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](Error*) {
    ConnectionOf(svc)->LoggedOn();
    // The locator must be registered but need not be initialised; whatever it held, row link
    // included, is replaced by an empty temporary LOB, character only for OCI_TEMP_CLOB.
    LobData& lob = LobAt(locator, false);
    lob = LobData();
    lob.initialized = lob.temporary = true;
    lob.character = lobType == OCI_TEMP_CLOB;
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobCreateTemporary);

CALVORA_OCI_EXPORT sword OCILobLocatorIsInit(OCIEnv*, OCIError* errorHandle,
                                             const OCILobLocator* locator, boolean* initialized) {
  // An unregistered locator still fails with 22275; an uninitialised one answers false.
  return Run(errorHandle, [&](Error*) {
    *initialized = LobAt(locator, false).initialized;
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobLocatorIsInit);

CALVORA_OCI_EXPORT sword OCILobCharSetForm(OCIEnv*, OCIError* errorHandle,
                                           const OCILobLocator* locator, ub1* form) {
  // A binary LOB answers 0.
  return Run(errorHandle, [&](Error*) {
    *form = LobAt(locator).character ? SQLCS_IMPLICIT : 0;
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobCharSetForm);

CALVORA_OCI_EXPORT sword OCILobCharSetId(OCIEnv*, OCIError* errorHandle,
                                         const OCILobLocator* locator, ub2* id) {
  return Run(errorHandle, [&](Error*) {
    *id = LobAt(locator).character ? 178 : 0;  // WE8MSWIN1252
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobCharSetId);

CALVORA_OCI_EXPORT sword OCILobAssign(OCIEnv*, OCIError* errorHandle, const OCILobLocator* source,
                                      OCILobLocator** destination) {
  return Run(errorHandle, [&](Error*) {
    // The destination must be registered but need not be initialised; the source's LobData is
    // assigned over it whole.
    LobData& to = LobAt(destination ? *destination : nullptr, false);
    to = LobAt(source, false);
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobAssign);

CALVORA_OCI_EXPORT sword OCILobAppend(OCISvcCtx* context, OCIError* errorHandle,
                                      OCILobLocator* destination, OCILobLocator* source) {
  return LobCall(context, errorHandle, [&](Error*) {
    // The tail is copied before the destination is touched, so appending a LOB to itself doubles
    // it.
    std::string tail = LobAt(source).data;
    LobData& lob = WritableLob(destination);
    lob.data += tail;
    Store(lob);
    return OCI_SUCCESS;
  });
}
CALVORA_CHECK_SIGNATURE(OCILobAppend);

CALVORA_OCI_EXPORT sword OCILobIsEqual(OCIEnv*, const OCILobLocator* a, const OCILobLocator* b,
                                       boolean* equal) {
  // Equal means the same locator: two locators of equal content answer false. No error handle is
  // taken, so an unknown locator answers OCI_INVALID_HANDLE.
  if (!LobOf(a) || !LobOf(b) || !equal) return OCI_INVALID_HANDLE;
  *equal = a == b;
  return OCI_SUCCESS;
}
CALVORA_CHECK_SIGNATURE(OCILobIsEqual);

CALVORA_OCI_EXPORT sword OCILobCopy(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*,
                                    OCILobLocator*, ub4, ub4, ub4) {
  // Copying, erasing, buffering and BFILE calls all fail with 3001 naming the feature.
  return Unsupported(errorHandle, "OCILobCopy");
}
CALVORA_CHECK_SIGNATURE(OCILobCopy);

CALVORA_OCI_EXPORT sword OCILobErase(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*, ub4*, ub4) {
  return Unsupported(errorHandle, "OCILobErase");
}
CALVORA_CHECK_SIGNATURE(OCILobErase);

CALVORA_OCI_EXPORT sword OCILobDisableBuffering(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*) {
  return Unsupported(errorHandle, "LOB buffering");
}
CALVORA_CHECK_SIGNATURE(OCILobDisableBuffering);

CALVORA_OCI_EXPORT sword OCILobEnableBuffering(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*) {
  return Unsupported(errorHandle, "LOB buffering");
}
CALVORA_CHECK_SIGNATURE(OCILobEnableBuffering);

CALVORA_OCI_EXPORT sword OCILobFlushBuffer(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*, ub4) {
  return Unsupported(errorHandle, "LOB buffering");
}
CALVORA_CHECK_SIGNATURE(OCILobFlushBuffer);

CALVORA_OCI_EXPORT sword OCILobFileClose(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*) {
  return Unsupported(errorHandle, "BFILE");
}
CALVORA_CHECK_SIGNATURE(OCILobFileClose);

CALVORA_OCI_EXPORT sword OCILobFileExists(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*,
                                          boolean*) {
  return Unsupported(errorHandle, "BFILE");
}
CALVORA_CHECK_SIGNATURE(OCILobFileExists);

CALVORA_OCI_EXPORT sword OCILobFileGetName(OCIEnv*, OCIError* errorHandle, const OCILobLocator*,
                                           OraText*, ub2*, OraText*, ub2*) {
  return Unsupported(errorHandle, "BFILE");
}
CALVORA_CHECK_SIGNATURE(OCILobFileGetName);

CALVORA_OCI_EXPORT sword OCILobFileIsOpen(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*,
                                          boolean*) {
  return Unsupported(errorHandle, "BFILE");
}
CALVORA_CHECK_SIGNATURE(OCILobFileIsOpen);

CALVORA_OCI_EXPORT sword OCILobFileOpen(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*, ub1) {
  return Unsupported(errorHandle, "BFILE");
}
CALVORA_CHECK_SIGNATURE(OCILobFileOpen);

CALVORA_OCI_EXPORT sword OCILobFileSetName(OCIEnv*, OCIError* errorHandle, OCILobLocator**,
                                           const OraText*, ub2, const OraText*, ub2) {
  return Unsupported(errorHandle, "BFILE");
}
CALVORA_CHECK_SIGNATURE(OCILobFileSetName);

CALVORA_OCI_EXPORT sword OCILobLoadFromFile(OCISvcCtx*, OCIError* errorHandle, OCILobLocator*,
                                            OCILobLocator*, ub4, ub4, ub4) {
  return Unsupported(errorHandle, "BFILE");
}
CALVORA_CHECK_SIGNATURE(OCILobLoadFromFile);

// ------------------------------------------------------------- versions

CALVORA_OCI_EXPORT void OCIClientVersion(sword* major, sword* minor, sword* update, sword* patch,
                                         sword* port) {
  // Parts are decimal numbers split at dots, missing ones 0: "8.1.7" gives 8, 1, 7, 0, 0. A
  // character that is neither digit nor dot stops progress, since strtol then moves nothing and
  // each later part reads 0.
  std::string version = ClientVersion();
  sword parts[5] = {0, 0, 0, 0, 0};
  const char* p = version.c_str();
  for (int i = 0; i < 5 && *p; ++i) {
    parts[i] = static_cast<sword>(std::strtol(p, const_cast<char**>(&p), 10));
    if (*p == '.') ++p;
  }
  sword* out[5] = {major, minor, update, patch, port};
  // Any output pointer may be null.
  for (int i = 0; i < 5; ++i)
    if (out[i]) *out[i] = parts[i];
}
CALVORA_CHECK_SIGNATURE(OCIClientVersion);

// Arms an injected failure from within the process: the server call after
// the next |calls| ones fails with ORA-|oraCode|; 0 disarms.
CALVORA_OCI_EXPORT void CalvoraStandInFailAfter(int calls, int oraCode) {
  ArmFailure(calls, oraCode);
}
