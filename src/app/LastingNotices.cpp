#include "app/LastingNotices.h"

#include "app/OKAlert.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Screen.h"

#include <algorithm>
#include <utility>

namespace mv {

namespace {

constexpr float kMargin = 6;
// The bar stands below the top bar of the window's screens, clear of the buttons along the bottom.
constexpr float kTopBarHeight = 44;

struct Notices {
    std::vector<LastingNotice> shown;
    std::shared_ptr<UIView> bar;
};

Notices& notices() {
    static auto* instance = new Notices;
    return *instance;
}

void showWords(const std::string& key) {
    for (const auto& notice : notices().shown)
        if (notice.key == key) {
            showAlert(notice.title, notice.message);
            return;
        }
}

// A line of the bar: its words on up to two lines over a button that shows the full words.
std::shared_ptr<UIView> lineFor(const LastingNotice& notice, float width, float y) {
    auto button = std::make_shared<UIButton>(CGRectMake(0, y, width, LastingNotices::kLineHeight));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    button->setBackgroundColor(UIColor::colorWithRed(0.62f, 0.1f, 0.08f, 0.94f));
    button->addTarget(UITargetAction("showLastingNotice", [key = notice.key](UIResponder*, UIEvent*) { showWords(key); }),
                      UIControlEventTouchUpInside);
    auto label = std::make_shared<UILabel>(CGRectMake(kMargin, 0, width - 2 * kMargin, LastingNotices::kLineHeight));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    label->setUserInteractionEnabled(false);
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextColor(UIColor::whiteColor());
    label->setFont(UIFont::boldSystemFontOfSize(10));
    label->setNumberOfLines(2);
    label->setText(notice.line);
    button->addSubview(label);
    return button;
}

// Stands in front of the window's screens, behind the alerts shown over them.
void raise(UIView& window, const std::shared_ptr<UIView>& bar) {
    for (const auto& panel : AlertPanel::visiblePanels())
        if (panel->superview() == &window) {
            if (bar->superview() == &window) bar->removeFromSuperview();
            window.insertSubviewBelowSubview(bar, panel.get());
            return;
        }
    if (bar->superview() == &window) window.bringSubviewToFront(bar.get());
    else window.addSubview(bar);
}

void rebuild() {
    auto& state = notices();
    if (state.shown.empty()) {
        if (auto bar = std::exchange(state.bar, nullptr)) bar->removeFromSuperview();
        return;
    }
    UIWindow* window = UIWindow::keyWindow();
    if (!window && !UIWindow::windows().empty()) window = UIWindow::windows().front();
    if (!window) return;
    const CGRect bounds = window->bounds();
    const float height = LastingNotices::kLineHeight * float(state.shown.size());
    if (!state.bar) {
        state.bar = std::make_shared<UIView>();
        state.bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    }
    for (const auto& line : std::vector(state.bar->subviews())) line->removeFromSuperview();
    const float top = UIScreen::mainScreen().applicationFrame().origin.y + kTopBarHeight;
    UIView::performWithoutAnimation([&] {
        state.bar->setFrame(CGRectMake(bounds.origin.x, bounds.origin.y + top, bounds.size.width, height));
        for (size_t i = 0; i < state.shown.size(); ++i)
            state.bar->addSubview(lineFor(state.shown[i], bounds.size.width, LastingNotices::kLineHeight * float(i)));
    });
    raise(*window, state.bar);
}

}  // namespace

void LastingNotices::put(LastingNotice notice) {
    auto& shown = notices().shown;
    const auto same = std::ranges::find(shown, notice.key, &LastingNotice::key);
    if (same == shown.end()) shown.push_back(std::move(notice));
    else if (*same == notice) return;
    else *same = std::move(notice);
    rebuild();
}

void LastingNotices::remove(const std::string& key) {
    if (std::erase_if(notices().shown, [&](const LastingNotice& notice) { return notice.key == key; }) > 0) rebuild();
}

std::vector<LastingNotice> LastingNotices::current() { return notices().shown; }

std::shared_ptr<UIView> LastingNotices::bar() { return notices().bar; }

void NoticeKeepingWindow::didAddSubview(UIView* view) {
    UIWindow::didAddSubview(view);
    const auto& bar = notices().bar;
    if (!bar || view == bar.get() || bar->superview() != this || dynamic_cast<AlertPanel*>(view)) return;
    bringSubviewToFront(bar.get());
}

}  // namespace mv
