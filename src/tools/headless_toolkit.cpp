/*
 * Stands in for the window services where there are no windows, and holds the one toolkit the
 * process uses. A mutex guards the shared pointer to it whenever it is looked up or exchanged.
 */
#include "tools/headless_toolkit.h"

#include <strings.h>

#include <mutex>
#include <stdexcept>

namespace songvane {

namespace tools {

void HeadlessToolkit::RepaintActiveWindow() {
  if (!hasActiveWindow_) throw std::logic_error("no active window to repaint");
  ++repaints_;
}

HeadlessFontControl::HeadlessFontControl(std::vector<std::string> installed)
    : installed_(std::move(installed)) {
  // The fallback to front() needs at least one face, so an empty list gets one.
  if (installed_.empty()) installed_.push_back("DejaVu Sans");
  face_ = installed_.front();
}

void HeadlessFontControl::SetFontName(const std::string& face) {
  for (const auto& candidate : installed_) {
    if (strcasecmp(candidate.c_str(), face.c_str()) == 0) {
      face_ = candidate;
      return;
    }
  }
  face_ = installed_.front();
}

}  // namespace tools

namespace {

std::mutex g_toolkitMutex;

std::shared_ptr<Toolkit>& Installed() {
  static std::shared_ptr<Toolkit> toolkit = std::make_shared<tools::HeadlessToolkit>();
  return toolkit;
}

}  // namespace

Toolkit& CurrentToolkit() {
  std::lock_guard lock(g_toolkitMutex);
  return *Installed();
}

std::shared_ptr<Toolkit> SetCurrentToolkit(std::shared_ptr<Toolkit> toolkit) {
  std::lock_guard lock(g_toolkitMutex);
  auto previous = std::move(Installed());
  // Null installs a fresh headless toolkit, so CurrentToolkit has one to return; the caller gets
  // the previous one and can reinstall it.
  Installed() = toolkit ? std::move(toolkit) : std::make_shared<tools::HeadlessToolkit>();
  return previous;
}

}  // namespace songvane
