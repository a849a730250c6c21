/*
 * Gives an example window focus and captures the screen for screenshot runs.
 */
#include "examples/common/Screenshots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace calvora {

void ActivateWindow(QWidget& window) {
  window.activateWindow();
  QElapsedTimer waited;
  waited.start();
  // Pumps events in 50 ms slices until the window is active or two seconds pass.
  while (!window.isActiveWindow() && waited.elapsed() < 2000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void SaveScreen(const QString& file) {
  QApplication::primaryScreen()->grabWindow(0).save(file);
}

}  // namespace calvora
