#include "app/application.h"

#include <QIcon>
#include <QMessageBox>

#include "app/application_title.h"
#include "ui/message_box.h"

namespace quorvane {

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
  return message;
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitle(applicationFilePath())) {
  setApplicationName(title_);
  setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
  setDesktopFileName(QStringLiteral(QUORVANE_DESKTOP_ID));

  // The sizes that title bars, taskbars and task switchers draw from the
  // window's icon (_NET_WM_ICON on X11, which holds every size given, decoded
  // when the window is shown). The 256-pixel image is installed in the icon
  // theme, where desktops take their larger pictures of the program.
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    icon.addFile(QStringLiteral(":/quorvane/icons/quorvane-%1.png").arg(size), QSize(size, size));
  }
  setWindowIcon(icon);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const SilentAbort&) {
  } catch (const std::exception& error) {
    ReportError(QString::fromUtf8(error.what()));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error"));
  }
  return false;
}

void Application::ReportError(const QString& message) { error_box_(title_, ErrorBoxText(message)); }

void Application::ShowErrorBox(const QString& caption, const QString& text) {
  MessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, activeWindow());
  // A message is shown as it is, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace quorvane
