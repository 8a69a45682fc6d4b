#pragma once
// The upgrade offer's view: the installed version in a dark strip, the offered build's icon,
// name, version and date with an install button, its release notes, company, size and target.
// The icon comes through the SDK's network queue; installing hands the offered address to the
// desktop's URL opener.

#include <memory>
#include <optional>
#include <string>

#include "betasdk/TFFeedbackViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/text/TextView.h"

namespace mv::betasdk {

class TFHTTPOperation;

class TFUpgradeView : public mv::UIScrollView {
public:
    // Starts the icon download; the view must be shared for its completion to reach it.
    static std::shared_ptr<TFUpgradeView> make(mv::CGRect frame, const TFUpgradeOffer& offer);
    TFUpgradeView(mv::CGRect frame, const TFUpgradeOffer& offer);

    void upgradePressed();
    void imageDownloaded();

    // Whether the install address was opened since the last upgrade view was made.
    static bool installOpened();
    const std::shared_ptr<mv::UIImageView>& iconHolder() const { return iconHolder_; }
    const std::shared_ptr<mv::UIButton>& installButton() const { return installButton_; }
    const std::shared_ptr<mv::UIView>& contentBox() const { return box_; }
    const std::shared_ptr<mv::UITextView>& releaseNotesView() const { return releaseNotesView_; }

private:
    std::shared_ptr<mv::UIImage> applicationIcon_;
    std::shared_ptr<mv::UIImageView> iconHolder_;
    std::optional<std::string> plistUrl_;
    std::shared_ptr<TFHTTPOperation> imageGetter_;
    std::shared_ptr<mv::UIView> box_;
    std::shared_ptr<mv::UIButton> installButton_;
    std::shared_ptr<mv::UITextView> releaseNotesView_;
};

}  // namespace mv::betasdk
