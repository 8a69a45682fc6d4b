#pragma once
// Finding the alert a screen shows, for uiprobe's scenarios and the tests that play the same
// screens.

namespace mv {

class UIAlertView;
class UIView;

// The alert shown in the view's tree (a window's), or nullptr.
UIAlertView* findAlert(UIView& view);

}  // namespace mv
