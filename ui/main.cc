// quorvel: the program's start-up. One window; it runs until that window is closed.
#include <QApplication>

#include "ui/MainUnit.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  TForm1 form;
  // Its error boxes carry the window's icon too.
  QApplication::setWindowIcon(form.windowIcon());
  form.show();
  return QApplication::exec();
}
