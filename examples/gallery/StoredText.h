// How the gallery shows a stored value.
#pragma once

#include <QString>
#include <string>

namespace calvora {

// A stored value as rich text, every language separator shown as a red
// double dagger, so that what a data set receives is visible.
QString StoredText(const std::string& value);

}  // namespace calvora
