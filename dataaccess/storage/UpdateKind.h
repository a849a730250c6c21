// What one step of carrying a change to the server does to its row. Data
// sets name it in their own interface, so it lives apart from the record
// store's classes.
#pragma once

namespace calvora {

enum TUpdateKind { ukUpdate = 0, ukInsert = 1, ukDelete = 2 };

}  // namespace calvora
