// quorvel-drop-bench: times one drop on the real window, for comparing the window's check with
// quorvel-check's on the same files. Not part of the program users get.
//   quorvel-drop-bench LOG_DIR FILE...
// The drop goes through the window's drag-and-drop handlers; the options are the defaults and
// are neither read from nor saved to the program's folder. Prints the seconds from the drop to
// the end of the run's summary, the processor seconds (user + system) the process spent
// meanwhile, and the log's path.
#include <sys/resource.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdio>

#include "ui/MainUnit.h"

namespace {

double ProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: quorvel-drop-bench LOG_DIR FILE...\n");
    return 2;
  }
  const std::string log_dir = args[1].toStdString();
  TForm1 form(FormPlaces{log_dir, log_dir, nullptr});
  form.show();

  QMimeData mime;
  QList<QUrl> urls;
  for (qsizetype i = 2; i < args.size(); ++i) urls.push_back(QUrl::fromLocalFile(args[i]));
  mime.setUrls(urls);

  std::chrono::steady_clock::time_point start;
  double start_cpu = 0;
  QTimer::singleShot(200, &form, [&] {
    start = std::chrono::steady_clock::now();
    start_cpu = ProcessorSeconds();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    // The run begins after the drop handler returns; it is over when nothing is queued. The
    // poll runs inside the run too, so its cost is counted against the window.
    auto* poll = new QTimer(&form);
    QObject::connect(poll, &QTimer::timeout, [&] {
      if (form.Busy()) return;
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      std::printf("%.3f %.3f %s\n", took.count(), ProcessorSeconds() - start_cpu,
                  form.LogFileName().c_str());
      std::fflush(stdout);
      QApplication::exit(0);  // not quit(): that would close the window and save its options
    });
    poll->start(5);
  });
  return QApplication::exec();
}
