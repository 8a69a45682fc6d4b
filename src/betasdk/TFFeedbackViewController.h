#pragma once
// The SDK's screens: the checkpoint question, the upgrade offer and free feedback, each in a
// rounded box with a toolbar, in a window of the SDK's own laid over the application's. The
// class side manages that window: made on first use, key while a screen shows, and the
// application's window key again once the last screen closes.
//
// The recorder and the start-up class reach the screens through the installed TFScreens; the
// default shows them in the SDK's window.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "betasdk/JXObject.h"
#include "betasdk/TFCommonView.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Window.h"

namespace mv {
class UIToolbar;
}

namespace mv::betasdk {

struct TFUpgradeOffer {
    std::optional<std::string> title, version, releaseNotes, plistUrl, iconUrl, releaseDate, companyName, size, builtFor;
    bool forceUpgrade = false;
};

struct TFQuestionRequest {
    JXRef type, prompt, questionId, possibleAnswers;
    JXRef previousAnswer;  // nullptr when there is none
    std::string checkpointId;
};

class TFScreens {
public:
    virtual ~TFScreens() = default;
    virtual void showUpgradeView(const TFUpgradeOffer&) {}
    virtual void showViewWithQuestionType(const TFQuestionRequest&) {}
    virtual void showViewForUnguidedFeedback(const std::optional<std::string>& /*backTrace*/) {}
    virtual void closeAllViews() {}
};

class TFCommonView;

class TFFeedbackViewController : public mv::UIViewController,
                                 public TFCommonViewDelegate,
                                 public mv::UIAlertViewDelegate {
public:
    // Main thread only, as every screen call. Null puts the SDK's own window screens back.
    static void setScreens(std::shared_ptr<TFScreens> screens);

    static void showUpgradeView(const TFUpgradeOffer& offer);
    static void showViewWithQuestionType(const TFQuestionRequest& question);
    static void showViewForUnguidedFeedback(const std::optional<std::string>& backTrace);
    static void closeAllViews();

    // The window screens, whatever TFScreens is installed.
    static std::shared_ptr<mv::UIWindow> getTrialFrameWindow();
    static bool hasTrialFrameWindow();
    static void showQuestion(const std::string& type, const std::optional<std::string>& prompt, const std::string& questionId,
                             const std::vector<std::string>& possibleAnswers,
                             const std::optional<std::string>& previousAnswer, const std::string& checkpointId);
    static void showUpgrade(const TFUpgradeOffer& offer);
    static void showFeedback(const std::optional<std::string>& backTrace);
    static void closeView();
    static void closeEverything();

    enum class Kind { Question, Upgrade, Feedback };
    explicit TFFeedbackViewController(Kind kind);
    ~TFFeedbackViewController() override;

    void back();
    void done();
    void upgradeSkip();
    // Closes the top screen; answers NO.
    bool exit();

    void changeDoneButton(mv::UITargetAction action, const std::string& title) override;
    void restoreDoneButton() override;
    void changeSkipButton(mv::UITargetAction action, const std::optional<std::string>& title);
    void restoreSkipButton();
    void alertViewClickedButtonAtIndex(mv::UIAlertView& alert, int buttonIndex) override;
    static mv::CGRect makeRectSmaller(mv::CGRect rect, float inset);
    // Lays the image as a pattern behind the toolbar's items.
    static void setToolbarBack(const std::filesystem::path& imagePath, mv::UIToolbar& toolbar);
    // Passed to the look and feel, which has nothing to do with it.
    static void checkVersion(const std::string& version);

    Kind kind() const { return kind_; }
    const std::shared_ptr<TFCommonView>& currentQuestionView() const { return currentQuestionView_; }
    const std::shared_ptr<mv::UIBarButtonItem>& skipItem() const { return skip_; }
    const std::shared_ptr<mv::UIBarButtonItem>& doneItem() const { return done_; }
    const std::shared_ptr<mv::UILabel>& titleLabel() const { return title_; }
    const std::shared_ptr<mv::UIView>& myView() const { return myView_; }
    const std::optional<std::string>& checkpointId() const { return checkpointId_; }
    const std::optional<std::string>& questionId() const { return questionId_; }

private:
    void buildFrame(const std::string& title);
    void placeScreenView(const std::shared_ptr<mv::UIView>& view);
    mv::UITargetAction action(const char* name, void (TFFeedbackViewController::*method)());

    Kind kind_;
    std::shared_ptr<TFCommonView> currentQuestionView_;
    std::shared_ptr<mv::UIBarButtonItem> skip_, done_;
    std::shared_ptr<mv::UILabel> title_;
    std::shared_ptr<mv::UIView> myView_;
    std::optional<std::string> versionNumber_, backTrace_, checkpointId_, questionId_;
};

}  // namespace mv::betasdk
