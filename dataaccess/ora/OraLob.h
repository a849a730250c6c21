// TOraLob: the value of a CLOB or BLOB field in a stored record. It holds
// the LOB locator the server gave for the row and the bytes once read:
// at once when the row is fetched, or at the first use with deferred
// reading; without caching it reads them again at every use. A value
// written by the program replaces the locator's (the record is a copy
// under edit: the stored record keeps its own object).
//
// Shared by the records that copy it (TSharedObject); used on the data
// set's thread.
#pragma once

#include <string>

#include "dataaccess/oci/OciApi.h"
#include "dataaccess/storage/StringHeap.h"

namespace calvora {

class TOCIConnection;

class TOraLob : public TSharedObject {
 public:
  // Takes over |locator| (freed with the object); null for a value the
  // program made.
  TOraLob(TOCIConnection* connection, OCILobLocator* locator, bool text, bool cache);

  bool Text() const { return text_; }
  OCILobLocator* Locator() const { return locator_; }
  // The bytes, read from the server when needed.
  const std::string& Value();
  void SetValue(std::string value);
  bool Loaded() const { return loaded_; }
  // Written by the program since it was fetched.
  bool Modified() const { return modified_; }

  // Reads a whole LOB through its locator.
  static std::string Read(TOCIConnection& connection, OCILobLocator* locator, bool text);

 protected:
  ~TOraLob() override;

 private:
  TOCIConnection* connection_;
  OCILobLocator* locator_;
  bool text_;
  bool cache_;
  bool loaded_ = false;
  bool modified_ = false;
  std::string value_;
};

}  // namespace calvora
