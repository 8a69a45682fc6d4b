#pragma once
// How the online-service screens show a request in progress: a gray activity indicator with
// tag 1024 in the navigation bar, 60 points left of its centre, the title replaced by a progress
// text with leading spaces, and both bar buttons disabled until the request reports.
#include <string>

namespace mv {

class UIViewController;

inline constexpr int kBusyIndicatorTag = 1024;

// Shows the busy state of `screen`, which must be in a navigation controller for the indicator.
void beginNavigationBusyState(UIViewController& screen, const std::string& progressTitle);
// Removes the indicator, enables both bar buttons and shows `title` again.
void endNavigationBusyState(UIViewController& screen, const std::string& title);
// Enables or disables the left and right bar buttons of the screen's navigation item.
void setBarButtonsEnabled(UIViewController& screen, bool enabled);

}  // namespace mv
