// Calvora: joins the partial 770 files of Vantor and Quelda.
#include <QApplication>
#include <iostream>

#include "app/CommandLine.h"
#include "app/FrmCalvora.h"

int main(int argc, char** argv) {
  // The command-line mode needs no display, so it runs before Qt starts.
  if (auto code = calvora::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                          std::cout, std::cerr, calvora::FileSystem::Default()))
    return *code;

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Calvora"));
  calvora::TFrmCalvora frmCalvora;
  frmCalvora.show();
  return application.exec();
}
