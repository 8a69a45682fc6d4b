#include "app/LastingNotices.h"

#include "app/OKAlert.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Screen.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mv {

namespace {

constexpr float kMargin = 6;
constexpr float kTextPadding = 3;
constexpr float kMostTextLines = 5;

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

// A line of the bar: its words, on as many lines as they take (up to kMostTextLines), over a
// button that shows the full words.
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
    const auto font = UIFont::boldSystemFontOfSize(10);
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setText(notice.line);
    const float textHeight = std::min(label->sizeThatFits(CGSizeMake(width - 2 * kMargin, 1e4f)).height,
                                      kMostTextLines * font->lineHeight());
    const float height = std::max(LastingNotices::kLineHeight, std::ceil(textHeight) + 2 * kTextPadding);
    UIView::performWithoutAnimation([&] {
        button->setFrame(CGRectMake(0, y, width, height));
        label->setFrame(CGRectMake(kMargin, 0, width - 2 * kMargin, height));
    });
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

// The bar takes room of its own above the screens, so that it covers nothing of theirs: the
// window grows upwards by its height (its bounds begin above the status bar's place), and the
// desktop shows the taller picture, a little smaller. The screens keep their places, the ones
// shown later too, as every screen is laid out in the window's own points.
void makeRoom(UIWindow& window, float height) {
    const CGRect screen = UIScreen::mainScreen().bounds();
    const bool resizes = window.autoresizesSubviews();
    window.setAutoresizesSubviews(false);
    UIView::performWithoutAnimation([&] {
        window.setFrame(CGRectMake(screen.origin.x, screen.origin.y, screen.size.width, screen.size.height + height));
        window.setBounds(CGRectMake(screen.origin.x, screen.origin.y - height, screen.size.width, screen.size.height + height));
    });
    window.setAutoresizesSubviews(resizes);
}

void rebuild() {
    auto& state = notices();
    UIWindow* window = UIWindow::keyWindow();
    if (!window && !UIWindow::windows().empty()) window = UIWindow::windows().front();
    if (state.shown.empty()) {
        if (auto bar = std::exchange(state.bar, nullptr)) {
            if (auto* held = dynamic_cast<UIWindow*>(bar->superview())) makeRoom(*held, 0);
            bar->removeFromSuperview();
        }
        return;
    }
    if (!window) return;
    const CGRect bounds = window->bounds();
    if (!state.bar) {
        state.bar = std::make_shared<UIView>();
        state.bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    }
    for (const auto& line : std::vector(state.bar->subviews())) line->removeFromSuperview();
    float height = 0;
    for (const auto& notice : state.shown) {
        auto line = lineFor(notice, bounds.size.width, height);
        height += line->frame().size.height;
        state.bar->addSubview(line);
    }
    makeRoom(*window, height);
    // Just above the screens, where the status bar's place (never shown on the desktop) ends.
    const float top = UIScreen::mainScreen().applicationFrame().origin.y - height;
    UIView::performWithoutAnimation([&] { state.bar->setFrame(CGRectMake(bounds.origin.x, top, bounds.size.width, height)); });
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
