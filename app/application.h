#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace quorvane {

// An error that ends the current command without telling the user: the
// application drops it without an error box. Thrown by code that has already
// reported what went wrong, or that has nothing to report.
class SilentAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// The text of the error box for an error's message: the message with "."
// appended when its last character's code is above that of "." (so "Disk
// full" gets one, while "Done." and "Bad input!" are left as they are). An
// empty message stays empty.
QString ErrorBoxText(const QString& message);

// The application object of the desktop program.
//
// On construction it makes its title (ApplicationTitle of the executable's
// path) and takes it as the application name, together with its version and
// the program's icon, which every window and the task switcher show. Only the
// name is set, never a display name, because Qt would append a display name to
// every window's caption. An empty title stays empty in Title() and in the
// error box's caption, although Qt's application name then falls back to the
// executable's file name.
//
// An exception that escapes an event handler ends that event's handling, not
// the program: notify() catches it and shows the error box, then the event
// loop goes on. A SilentAbort is dropped without a box. Other exceptions show
// their what() (read as UTF-8); an exception of a type not derived from
// std::exception shows "Unknown error".
//
// An exception is caught in the innermost notify() around the handler that
// threw it, but on its way it passes through the few Qt frames between the
// two (the widget's event(), a signal's emission), and Qt Widgets is built
// without exception support: cleanups in those frames are skipped. What they
// hold is delivery bookkeeping (guards, a leaked reference count), not the
// widgets' state, so the window stays usable, as the tests check.
class Application : public QApplication {
 public:
  // Shows the error box: `text` under `caption`, modal, with an error icon
  // and one OK button; returns when it is dismissed.
  using ErrorBox = std::function<void(const QString& caption, const QString& text)>;

  Application(int& argc, char** argv);

  // The application title: the caption of the notices and of the error box.
  const QString& Title() const { return title_; }

  bool notify(QObject* receiver, QEvent* event) override;

  // Replaces how the error box is shown (tests record it instead).
  void SetErrorBox(ErrorBox error_box) { error_box_ = std::move(error_box); }

  // The error box as the program shows it: a QMessageBox with the critical
  // icon over the active window, its text shown as plain text, its caption
  // exactly as given (an empty one included).
  static void ShowErrorBox(const QString& caption, const QString& text);

 private:
  void ReportError(const QString& message);

  QString title_;
  ErrorBox error_box_ = &Application::ShowErrorBox;
};

}  // namespace quorvane
