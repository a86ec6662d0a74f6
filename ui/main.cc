// quorvel: the program's start-up. One window; it runs until that window is closed. Files named
// on the command line (a desktop's "Open with") are its first drop.
#include <QApplication>
#include <string>
#include <vector>

#include "ui/MainUnit.h"

int main(int argc, char** argv) {
  // Takes its own options (-style, -platform...) out of argc and argv.
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  TForm1 form;
  // Its error boxes carry the window's icon too.
  QApplication::setWindowIcon(form.windowIcon());
  form.show();
  form.DropPaths(std::vector<std::string>(argv + 1, argv + argc));
  return QApplication::exec();
}
