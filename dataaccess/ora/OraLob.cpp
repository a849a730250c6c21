/*
 * Keeps one LOB field's bytes beside the locator the server gave for its row. Value reads the
 * whole LOB through the locator when nothing is held yet, or at every call when caching is off.
 * SetValue replaces the bytes and marks them modified and loaded, so later reads return them
 * without a server call. The destructor frees the locator the object took over.
 */
#include "dataaccess/ora/OraLob.h"

#include <algorithm>

#include "dataaccess/oci/OciCall.h"
#include "dataaccess/ora/OCIConnection.h"

namespace calvora {

using namespace oci;

TOraLob::TOraLob(TOCIConnection* connection, OCILobLocator* locator, bool text, bool cache)
    : connection_(connection), locator_(locator), text_(text), cache_(cache) {}

TOraLob::~TOraLob() {
  // A value the program made has no locator, so there is nothing to free.
  if (!locator_) return;
  try {
    OCI().OCIDescriptorFree(locator_, OCI_DTYPE_LOB);
  } catch (const std::exception&) {
    // The client library is gone already, and with it the locator.
  }
}

const std::string& TOraLob::Value() {
  // Written or locator-less bytes are returned as held, with no server call.
  if (modified_ || !locator_) return value_;
  // Without caching the LOB is read again at every call, even once loaded.
  if (!loaded_ || !cache_) {
    value_ = Read(*connection_, locator_, text_);
    loaded_ = true;
  }
  return value_;
}

void TOraLob::SetValue(std::string value) {
  value_ = std::move(value);
  modified_ = true;
  loaded_ = true;
}

std::string TOraLob::Read(TOCIConnection& connection, OCILobLocator* locator, bool text) {
  if (!connection.Connected()) throw EDAError("Session is not connected");
  auto lock = connection.Lock();
  ub4 length = 0;
  connection.Check(OCI().OCILobGetLength(connection.ServiceContext(), connection.ErrorHandle(),
                                         locator, &length));
  std::string data(length, '\0');
  if (length == 0) return data;
  ub4 amount = length;
  connection.Check(OCI().OCILobRead(connection.ServiceContext(), connection.ErrorHandle(), locator,
                                    &amount, 1, data.data(), length, nullptr, nullptr, 0,
                                    text ? SQLCS_IMPLICIT : 0));
  // Cut to what was read, never beyond the length asked for.
  data.resize(std::min(amount, length));
  return data;
}

}  // namespace calvora
