#pragma once

#include <QCoreApplication>
#include <QString>
#include <vector>

#include "app/application.h"

namespace quorvane {

// While it lives, the application records its error boxes here instead of
// showing them; afterwards it shows them again.
struct ErrorBoxRecorder {
  struct Box {
    QString caption;
    QString text;
  };
  std::vector<Box> shown;

  ErrorBoxRecorder() {
    Instance()->SetErrorBox([this](const QString& caption, const QString& text) {
      shown.push_back({caption, text});
    });
  }
  ~ErrorBoxRecorder() { Instance()->SetErrorBox(&Application::ShowErrorBox); }
  ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
  ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

  static Application* Instance() { return static_cast<Application*>(QCoreApplication::instance()); }
};

}  // namespace quorvane
