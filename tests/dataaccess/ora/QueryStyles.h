// The ways the query and record-set suites reach their stand-in database:
// the OCI 8 calls of a current client, the OCI 7 calls of a 9.2 client, and
// the network transport.
#pragma once

#include <ostream>

#include "testing/Transport.h"

namespace calvora::testing {

struct TQueryStyle {
  const char* name;
  const char* client;  // the stand-in client library's version
  bool useOCI7;
  TTransportKind transport = TTransportKind::kStandIn;
};

inline void PrintTo(const TQueryStyle& c, std::ostream* out) {
  *out << c.name;
}

inline const TQueryStyle kQueryStyles[] = {
    {"OCI8", "19.3.0.0.0", false},
    {"OCI7", "9.2.0.1.0", true},
    {"Net", "", false, TTransportKind::kNet},
};

}  // namespace calvora::testing
