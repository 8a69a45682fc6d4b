#pragma once
// The SDK's screens, as the recorder and the start-up class call them: the checkpoint question,
// the upgrade offer, free feedback, and closing them all. The screens themselves are not built
// yet: each call goes to the installed TFScreens, which by default shows nothing.

#include <memory>
#include <optional>
#include <string>

#include "betasdk/JXObject.h"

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

class TFFeedbackViewController {
public:
    // Main thread only, as every screen call.
    static void setScreens(std::shared_ptr<TFScreens> screens);

    static void showUpgradeView(const TFUpgradeOffer& offer);
    static void showViewWithQuestionType(const TFQuestionRequest& question);
    static void showViewForUnguidedFeedback(const std::optional<std::string>& backTrace);
    static void closeAllViews();
};

}  // namespace mv::betasdk
