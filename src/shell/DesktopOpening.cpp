/*
 * Hands an address or path to the desktop and does nothing more unless a failure comes back, which
 * then becomes an alert with a copy button; the two public functions differ only in their wording.
 */
#include "shell/DesktopOpening.h"

#include "platform/graphics/Pasteboard.h"
#include "platform/ui/view/DesktopOpener.h"
#include "shell/UIAlertViewBlocks.h"

#include <memory>
#include <optional>

namespace mv {

namespace {

void openOrSayWhy(const std::string& url, const std::string& shown, const std::string& title, const std::string& lead,
                  const std::string& copyTitle) {
    // The strings are captured by value, so the callback does not depend on the caller's
    // references if it runs after this function has returned.
    openWithDesktop(url, [shown, title, lead, copyTitle](const std::optional<std::string>& failure) {
        if (!failure) return;
        auto alert = std::make_shared<UIAlertView>(title, lead + " " + *failure + "\n\n" + shown,
                                                   std::weak_ptr<UIAlertViewDelegate>(), "OK",
                                                   std::vector<std::string>{copyTitle});
        // Return keeps to OK: copying is the choice the user makes on purpose.
        alert->setDefaultButtonIndex(alert->cancelButtonIndex());
        showWithCompletion(alert, [shown](int index) {
            // OK, the cancel button, is index 0 and the copy button follows it at 1; other indexes
            // do nothing.
            if (index == 1) UIPasteboard::generalPasteboard()->setString(shown);
        });
    });
}

}  // namespace

void openWebPageOrSayWhy(const std::string& url, const std::string& title) {
    openOrSayWhy(url, url, title, "No web browser opened the page.", "Copy Address");
}

void openFolderOrSayWhy(const std::string& folder, const std::string& title) {
    openOrSayWhy(folder, folder, title, "No file manager opened the folder.", "Copy Path");
}

}  // namespace mv
