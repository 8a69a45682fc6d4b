#include "betasdk/TFFeedbackViewController.h"

namespace mv::betasdk {

namespace {

std::shared_ptr<TFScreens>& installed() {
    static std::shared_ptr<TFScreens> screens = std::make_shared<TFScreens>();
    return screens;
}

}  // namespace

void TFFeedbackViewController::setScreens(std::shared_ptr<TFScreens> screens) {
    installed() = screens ? std::move(screens) : std::make_shared<TFScreens>();
}

void TFFeedbackViewController::showUpgradeView(const TFUpgradeOffer& offer) { installed()->showUpgradeView(offer); }

void TFFeedbackViewController::showViewWithQuestionType(const TFQuestionRequest& question) {
    installed()->showViewWithQuestionType(question);
}

void TFFeedbackViewController::showViewForUnguidedFeedback(const std::optional<std::string>& backTrace) {
    installed()->showViewForUnguidedFeedback(backTrace);
}

void TFFeedbackViewController::closeAllViews() { installed()->closeAllViews(); }

}  // namespace mv::betasdk
