/*
 * Finds the plot renderer's entry point among symbols already in the process, or else in
 * libquorvane_plot.so next to the executable or in the build-set relative folder below it. The
 * first candidate file that exists decides the result: if it cannot be loaded or lacks the symbol,
 * that error is returned and the second candidate is not tried.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "cli/plot_loader.h"

#ifndef QUORVANE_PLOT_MODULE_RELATIVE_DIR
#error "QUORVANE_PLOT_MODULE_RELATIVE_DIR must name the installed plot module's folder"
#endif

namespace quorvane::cli {
namespace {

constexpr const char* kModuleName = "libquorvane_plot.so";

runs::RenderPlotFunction AsFunction(void* symbol) {
  runs::RenderPlotFunction function = nullptr;
  // Copies the bytes of the dlsym pointer into a function pointer instead of casting between
  // object and function pointer types.
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

// The folder of the running program, with its final '/'; empty if unknown.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator, so the returned length sizes the string. When the link cannot
  // be read, the folder is empty and the candidates become bare relative names.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    return "";
  }
  const std::string program(path, static_cast<std::size_t>(length));
  // With no '/', rfind gives npos, and adding 1 wraps it to 0, giving an empty folder.
  return program.substr(0, program.rfind('/') + 1);
}

}  // namespace

std::variant<runs::RenderPlotFunction, std::string> LoadPlotRenderer() {
  if (void* symbol = ::dlsym(RTLD_DEFAULT, runs::kRenderPlotEntryPoint)) {
    return AsFunction(symbol);
  }
  const std::string folder = ProgramFolder();
  // This default reason stands when neither candidate file exists.
  std::string reason = std::string(kModuleName) + " is neither next to the program nor in " +
                       folder + QUORVANE_PLOT_MODULE_RELATIVE_DIR;
  for (const std::string& candidate :
       {folder + kModuleName, folder + QUORVANE_PLOT_MODULE_RELATIVE_DIR "/" + kModuleName}) {
    if (::access(candidate.c_str(), F_OK) != 0) {
      continue;
    }
    // The module stays loaded for the rest of the process.
    if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (void* symbol = ::dlsym(module, runs::kRenderPlotEntryPoint)) {
        return AsFunction(symbol);
      }
    }
    const char* error = ::dlerror();
    reason = error != nullptr ? error : candidate + ": cannot be loaded";
    break;
  }
  return "cannot load the plot module: " + reason;
}

}  // namespace quorvane::cli
