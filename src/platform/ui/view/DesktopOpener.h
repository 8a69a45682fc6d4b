#pragma once
// Hands an address (a web page, a folder) to the desktop's opener, xdg-open, and tells whether a
// program took it. xdg-open fails within seconds when nothing on the desktop opens the address
// (it tries its list of programs first); when a program opens it, xdg-open either ends well or
// keeps running with that program, which counts as opened after a while.
#include <functional>
#include <optional>
#include <string>

namespace mv {

// Seconds after which an opener still running counts as having opened the address.
inline constexpr double kDesktopOpenerPatience = 10;

// `url` is an address, or an absolute path of a file or folder. `done` hears, once and from the
// run loop, nothing when it was opened, else why not in words.
void openWithDesktop(const std::string& url, std::function<void(const std::optional<std::string>& failure)> done);

}  // namespace mv
