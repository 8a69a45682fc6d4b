/*
 * Declares a shell that owns the recorder's screen and reads and writes the voice memo through it,
 * keeping no memo itself. The recorder's screen reports to the shell, which reports to a delegate
 * it holds weakly, so someone else must keep that delegate alive.
 */
#pragma once
// The recorder as a modal screen: a navigation controller without a visible bar around the
// recorder's screen, telling its delegate when the recorder closes.
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Application.h"
#include "workspace/VoiceMemoViewController.h"

#include <memory>

namespace mv {

class VoiceMemoController;

class VoiceMemoControllerDelegate {
public:
    virtual ~VoiceMemoControllerDelegate() = default;
    virtual void voiceMemoControllerDidCancel(VoiceMemoController& controller) = 0;
};

class VoiceMemoController : public UINavigationController, public VoiceMemoViewControllerDelegate {
public:
    // Use this instead of the constructor: it also pushes the recorder's screen and makes the
    // controller its delegate, without which a cancel would not be passed on.
    static std::shared_ptr<VoiceMemoController> create();

    std::weak_ptr<VoiceMemoControllerDelegate> voiceMemoDelegate() const { return voiceMemoDelegate_; }
    void setVoiceMemoDelegate(std::weak_ptr<VoiceMemoControllerDelegate> delegate) { voiceMemoDelegate_ = std::move(delegate); }
    const std::shared_ptr<CLVoiceMemo>& voiceMemo() const { return viewController_->voiceMemo(); }
    void setVoiceMemo(std::shared_ptr<CLVoiceMemo> memo) { viewController_->setVoiceMemo(std::move(memo)); }
    const std::shared_ptr<VoiceMemoViewController>& viewController() const { return viewController_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void voiceMemoViewControllerDidCancel(VoiceMemoViewController& controller) override;

    // For create().
    VoiceMemoController();

private:
    std::shared_ptr<VoiceMemoViewController> viewController_;
    std::weak_ptr<VoiceMemoControllerDelegate> voiceMemoDelegate_;
    // Saved at each appearance and put back at each disappearance.
    UIStatusBarStyle previousStyle_ = UIStatusBarStyle::Default;
};

}  // namespace mv
