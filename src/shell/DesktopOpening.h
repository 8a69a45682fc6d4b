#pragma once
// Pages and folders opened by the desktop's programs, with words when none opens them: an alert
// under the caller's title says why, shows the address or path and offers to copy it, so the
// user can take it to a program by hand.
#include <string>

namespace mv {

// A web page, for the desktop's web browser.
void openWebPageOrSayWhy(const std::string& url, const std::string& title);
// A folder, for the desktop's file manager.
void openFolderOrSayWhy(const std::string& folder, const std::string& title);

}  // namespace mv
