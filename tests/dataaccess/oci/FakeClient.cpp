// A tiny stand-in for the client library, for the loading test: built in
// three flavours by CMake. With CALVORA_FAKE_CLIENT_VERSION it tells its
// version and creates an environment; with CALVORA_FAKE_NEEDS_ABSENT it
// needs a library the loader cannot find.
#include "dataaccess/oci/OciApi.h"

using namespace calvora::oci;

#if defined(__GNUC__)
#define CALVORA_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define CALVORA_EXPORT extern "C"
#endif

#ifdef CALVORA_FAKE_NEEDS_ABSENT
extern "C" int CalvoraAbsentFunction();
#endif

namespace {
int handles[2];
}

CALVORA_EXPORT sword OCIHandleAlloc(const void*, void** handle, ub4 type, size_t, void**) {
#ifdef CALVORA_FAKE_NEEDS_ABSENT
  if (CalvoraAbsentFunction()) return OCI_ERROR;
#endif
  *handle = &handles[type == OCI_HTYPE_ERROR ? 1 : 0];
  return OCI_SUCCESS;
}

#ifdef CALVORA_FAKE_CLIENT_VERSION
CALVORA_EXPORT void OCIClientVersion(sword* major, sword* minor, sword* update, sword* patch,
                                     sword* port) {
  *major = 19;
  *minor = 3;
  *update = 0;
  *patch = 0;
  *port = 0;
}

CALVORA_EXPORT sword OCIEnvCreate(OCIEnv** env, ub4, void*, void* (*)(void*, size_t),
                                  void* (*)(void*, void*, size_t), void (*)(void*, void*), size_t,
                                  void**) {
  *env = reinterpret_cast<OCIEnv*>(&handles[0]);
  return OCI_SUCCESS;
}

CALVORA_EXPORT sword OCIHandleFree(void*, ub4) {
  return OCI_SUCCESS;
}
#endif
