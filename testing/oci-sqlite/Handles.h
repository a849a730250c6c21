// The OCI 8 handles of the stand-in. Every handle is registered in one
// process-wide table, so a pointer the program passes is checked there
// before use (a stale or foreign pointer answers OCI_INVALID_HANDLE), and
// freeing an environment frees what was allocated from it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/oci-sqlite/StandIn.h"

namespace calvora::standin {

struct Env;

struct Handle {
  ub4 type = 0;
  Env* env = nullptr;
  Handle* owner = nullptr;  // binds, defines, parameters: their statement
  virtual ~Handle() = default;
};

struct Env : Handle {};

struct Error : Handle {
  int code = 0;
  std::string message;
  void Set(const EngineError& e) {
    code = e.Code();
    message = std::string(e.what()) + "\n";
  }
};

struct Server : Handle {
  std::shared_ptr<Connection> connection;
};

struct SessionHandle : Handle {
  std::string user, password;
};

struct SvcCtx : Handle {
  Server* server = nullptr;
  SessionHandle* session = nullptr;
  ub2 charsetId = 0;
};

struct Stmt : Handle {
  Cursor cursor;
  std::shared_ptr<Connection> connection;  // of the last execute
  ub4 pieceIterations = 0;                 // of the execute waiting for pieces
};

struct BindHandle : Handle {
  BufferSpec* spec = nullptr;
};

struct DefineHandle : Handle {
  BufferSpec* spec = nullptr;
};

struct Param : Handle {
  ColumnDesc column;
};

struct Lob : Handle {
  LobData lob;
};

struct Plain : Handle {};  // transactions, describe handles, ROWID descriptors

// Registers |h| (allocated by new) under |type|.
Handle* Register(Handle* h, ub4 type, Env* env, Handle* owner = nullptr);
// The registered handle |p| of |type| (0: any), or nullptr.
Handle* Find(const void* p, ub4 type = 0);
template <typename T>
T* FindAs(const void* p, ub4 type) {
  return static_cast<T*>(Find(p, type));
}
// Frees |h| and every handle it owns (an environment: all allocated from it).
void Free(Handle* h);
// Frees the handles of |type| that |owner| owns.
void FreeOwned(Handle* owner, ub4 type);

}  // namespace calvora::standin
