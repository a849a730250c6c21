// What the example programs need to take pictures of themselves under a
// display without a window manager (Xvfb): the --screenshots options.
#pragma once

#include <QString>

class QWidget;

namespace calvora {

// Activates the window and waits until it is active (at most two seconds):
// without a window manager nobody else does.
void ActivateWindow(QWidget& window);

// Saves a picture of the whole screen.
void SaveScreen(const QString& file);

}  // namespace calvora
