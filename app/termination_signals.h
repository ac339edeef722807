#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace quorvane {

// Ends the program the way Exit does when the process is asked to end: on
// SIGTERM (a session's logout, a service manager), SIGHUP (the terminal went
// away) and SIGINT (Ctrl+C) every open modal box (a notice, the error box) is
// closed, and then the main window, so that the event loop ends and the
// program exits with status 0.
//
// The signal handler only writes a byte to a pipe; the event loop reads it and
// does the closing on the window's own thread. A signal that arrives during a
// run is handled when the run has returned to the loop.
//
// One instance at a time; the previous handlers come back when it is
// destroyed. Outside POSIX systems it does nothing.
class TerminationSignals : public QObject {
 public:
  explicit TerminationSignals(QWidget& main_window);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void CloseWindows();

  QWidget& main_window_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvane
