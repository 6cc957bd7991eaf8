#include "config/compiled.hpp"

#include "support/text.hpp"

namespace ulmok::config {
namespace {

Result<WindowDefinition> mainWindow() {
  auto start = classifyStartAddress(kStartAddress);
  if (!std::holds_alternative<ExternalAddress>(start)) {
    return makeError(concat({"the start address ", kStartAddress, " is not an absolute web URL"}));
  }
  WindowDefinition w;
  w.windowLabel = "main";
  w.createAtStart = true;
  w.startAddress = std::move(start);
  w.titleText = "Ulmok OS";
  w.initialWidth = 1360.0;
  w.initialHeight = 860.0;
  w.minimumWidth = 960.0;
  w.minimumHeight = 640.0;
  // Everything else keeps the record's defaults: no maximum, no position,
  // not centred, resizable, all buttons, native frame, standard title bar,
  // shown and focused at start, opaque, shadowed, ordinary stacking, on the
  // taskbar, system theme; zoom shortcuts off, persistent profile, scripts
  // on, autofill and link previews on, plain-http local origin.
  return w;
}

}  // namespace

Result<ApplicationSettings> compiledSettings() {
  auto window = mainWindow();
  if (!window) return window.failure();
  ApplicationSettings s;
  s.productName = "Ulmok OS";
  s.versionText = std::string(kVersionText);
  s.identifier = "com.quintarvelox.ulmok-os";
  s.windows.push_back(std::move(*window));
  s.frontEndSource = "../src";
  s.installer.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                       "icons/icon.ico"};
  return s;
}

Result<PackageIdentity> compiledIdentity() {
  auto version = parseSemanticVersion(kVersionText);
  if (!version) return makeError(concat({"the version ", kVersionText, " is not a semantic version"}));
  PackageIdentity id;
  id.displayName = "Ulmok OS";
  id.version = *version;
  id.authors = "you";
  id.description = "A Ulmok app";  // placeholder, 11 characters
  id.packageName = "ulmok-os-desktop";
  return id;
}

}  // namespace ulmok::config
