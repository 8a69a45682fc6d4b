#pragma once
// The modal "Share" screen that publishes one palette online: the web account's e-mail and
// password, whether to post to Facebook and to Twitter, and "Publish", which signs in, uploads
// the palette (and its photo), builds the addresses of the published page and image, posts to
// the chosen networks and reports once at the end: the screen leaves when nothing failed, else it
// stays with an alert.
#include "onlinescreens/WECredentialsFormController.h"
#include "platform/foundation/Error.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class CLUserLibrary;
class Facebook;
class UISwitch;

inline constexpr const char* kPublishingUseFacebookKey = "WEPublishingUseFacebook";
inline constexpr const char* kPublishingUseTwitterKey = "WEPublishingUseTwitter";

class WEShareController : public WECredentialsFormController {
public:
    explicit WEShareController(std::shared_ptr<CLUserLibrary> userLibrary);

    const std::shared_ptr<CLUserLibrary>& userLibrary() const { return userLibrary_; }
    bool shareImage() const { return shareImage_; }
    void setShareImage(bool share) { shareImage_ = share; }
    bool useFacebook() const { return useFacebook_; }
    bool useTwitter() const { return useTwitter_; }
    const std::optional<std::string>& publishedPaletteURL() const { return publishedPaletteURL_; }
    const std::optional<std::string>& publishedImageURL() const { return publishedImageURL_; }
    bool interactionEnabled() const { return interactionEnabled_; }
    // The social network's session, made on first use.
    const std::shared_ptr<Facebook>& fb();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void _dismiss();
    void _publish();
    void _doFacebook(std::function<void(const std::optional<Error>&)> completion);
    void _doTwitter(std::function<void(const std::optional<Error>&)> completion);
    void _publishCompletedWithError(const std::optional<Error>& error, bool forceFinish);
    void _setViewItemsAvailableToUser(bool available);
    void _facebookChanged(UISwitch& sender);
    void _twitterChanged(UISwitch& sender);

    int64_t numberOfSectionsInTableView(UITableView&) override { return 3; }
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::string titleForHeaderInSection(UITableView&, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(UITableView&, IndexPath) override { return std::nullopt; }

protected:
    void submit() override { _publish(); }
    void credentialsChanged() override { applyCompletenessRule(); }
    bool fieldsEnabled() const override { return interactionEnabled_; }

private:
    std::shared_ptr<UITableViewCell> switchCell(UITableView& tableView, bool facebook);
    // Signed in: the palette (and its photo) uploaded, then the posts.
    void upload();
    void post(int32_t paletteID);
    void leave();

    std::shared_ptr<CLUserLibrary> userLibrary_;
    bool useTwitter_ = false;
    bool useFacebook_ = false;
    std::optional<std::string> publishedPaletteURL_;
    std::optional<std::string> publishedImageURL_;
    std::shared_ptr<Facebook> fb_;
    std::vector<Error> sharingErrors_;
    bool interactionEnabled_ = true;
    std::atomic<bool> shareImage_ = false;
};

}  // namespace mv
