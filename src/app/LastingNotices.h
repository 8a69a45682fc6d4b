#pragma once
// What the user must keep in sight while it lasts (changes not saved, say), as a bar across the
// main window below its top bar: a line for each notice, above the screens shown over the window
// (alerts still come over it); a tap on a line shows its full words in an alert. A notice stays
// until its owner removes it. Main thread.
#include "platform/ui/view/Window.h"

#include <string>
#include <vector>

namespace mv {

struct LastingNotice {
    std::string key;      // its owner's name for it
    std::string line;     // what the bar says
    std::string title;    // the alert a tap shows
    std::string message;
    bool operator==(const LastingNotice&) const = default;
};

class LastingNotices {
public:
    // Shows the notice, or puts it in the place of the one with its key.
    static void put(LastingNotice notice);
    static void remove(const std::string& key);
    static std::vector<LastingNotice> current();
    // The bar while it shows (tests tap its lines through the window).
    static std::shared_ptr<UIView> bar();

    static constexpr float kLineHeight = 28;
};

// The main window: it keeps the bar of lasting notices above the screens presented over it.
class NoticeKeepingWindow : public UIWindow {
public:
    using UIWindow::UIWindow;
    void didAddSubview(UIView* view) override;
};

}  // namespace mv
