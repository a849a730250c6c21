// The binding unloads the client library when it is released and loads it
// again with new settings: dlclose must really unload the stand-in, and a
// fresh load must read the environment.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "dataaccess/oci/OciApi.h"

namespace calvora::standin_test {
namespace {

using calvora::oci::OCIClientVersion_f;
using calvora::oci::sword;

sword MajorVersion(void* library) {
  auto* version = reinterpret_cast<OCIClientVersion_f*>(dlsym(library, "OCIClientVersion"));
  sword major = 0, minor, update, patch, port;
  version(&major, &minor, &update, &patch, &port);
  return major;
}

TEST(StandInLibrary, UnloadsOnDlcloseAndReadsTheSettingsWhenLoadedAgain) {
  ::setenv("CALVORA_STANDIN_CLIENT_VERSION", "8.1.7.0.0", 1);
  void* library = dlopen(CALVORA_STANDIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_EQ(MajorVersion(library), 8);
  EXPECT_EQ(dlclose(library), 0);
  EXPECT_EQ(dlopen(CALVORA_STANDIN_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);

  ::setenv("CALVORA_STANDIN_CLIENT_VERSION", "9.2.0.1.0", 1);
  library = dlopen(CALVORA_STANDIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_EQ(MajorVersion(library), 9);
  EXPECT_EQ(dlclose(library), 0);
  ::unsetenv("CALVORA_STANDIN_CLIENT_VERSION");
}

}  // namespace
}  // namespace calvora::standin_test
