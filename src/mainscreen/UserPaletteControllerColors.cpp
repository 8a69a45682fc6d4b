// What the main screen puts into the current palette: a colour picked in the guide browser, which
// flies as a small picture of its chip into its slot in the strip, and a whole palette received
// from elsewhere.
#include "mainscreen/UserPaletteController.h"

#include "browsing/CLColorView.h"
#include "browsing/UIViewControllerInsert.h"
#include "colormodel/palettes/CLUserColor.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageExtraction.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/Window.h"
#include "shell/UIViewDump.h"

namespace mv {

namespace {

// What a fly-in carries to its end.
struct FlyInInfo {
    CLColorRef color;
    size_t index = 0;
    // Weak: the window holds the picture while it flies, and the picture's layer holds this.
    std::weak_ptr<UIImageView> view;
    CGPoint point{};
};

// The fly-in's end reaches the screen while it lives; the animation does not keep it.
class FlyInDelegate : public CAAnimationDelegate {
public:
    explicit FlyInDelegate(std::weak_ptr<UserPaletteController> screen) : screen_(std::move(screen)) {}
    void animationDidStop(CAAnimation& animation, bool) override {
        if (auto screen = screen_.lock()) screen->flyInDidStop(animation);
    }

private:
    std::weak_ptr<UserPaletteController> screen_;
};

CGPoint centre(CGRect r) { return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)); }

}  // namespace

std::shared_ptr<MVUserPalettesViewController> UserPaletteController::paletteStrip() const {
    auto container = insertNavigationController(*this);
    return container ? std::dynamic_pointer_cast<MVUserPalettesViewController>(container->insertViewController()) : nullptr;
}

CLUserLibrary::Ref UserPaletteController::userPalette() const {
    auto strip = paletteStrip();
    return strip ? strip->userPalette() : nullptr;
}

CGRect UserPaletteController::nextColorSlotInWindow() const {
    auto strip = paletteStrip();
    auto list = strip ? strip->currentColorListView() : nullptr;
    auto palette = userPalette();
    if (!list || !palette) return CGRectZero;
    const size_t count = palette->userColors().size();
    return list->convertRectToView(list->frameForColorViewAtIndex(count, count + 1, kMaximumPaletteColors), nullptr);
}

std::optional<bool> UserPaletteController::classicChooserViewControllerDidPickColor(ClassicChooserViewController&,
                                                                                    const CLColorRef& color, CGRect) {
    // Without a palette there is nowhere to put the colour: the chip wiggles as for a full one.
    auto palette = userPalette();
    if (!palette || palette->userColors().size() == kMaximumPaletteColors) return false;
    // The flight starts where it ends, at the slot, and swings out on its way.
    addColorFromRect(color, nextColorSlotInWindow());
    return true;
}

void UserPaletteController::addColor(const CLColorRef& color) {
    auto palette = userPalette();
    if (!palette || palette->userColors().size() == kMaximumPaletteColors) return;
    UIWindow* window = isViewLoaded() ? view()->window() : nullptr;
    addColorFromRect(color, window ? window->bounds() : CGRectZero);
}

void UserPaletteController::addColorFromRect(const CLColorRef& color, CGRect rect) {
    auto palette = userPalette();
    if (!palette || !color) return;
    const size_t count = palette->userColors().size();
    const CGRect destination = nextColorSlotInWindow();

    // The chip's picture, where the flight starts.
    auto chip = std::make_shared<CLColorView>(CGRectMake(0, 0, rect.size.width, rect.size.height));
    chip->setColor(color);
    UIGraphicsBeginImageContextWithOptions(rect.size, false, 0);
    chip->layer()->renderInContext(*UIGraphicsGetCurrentContext());
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto flying = std::make_shared<UIImageView>(picture);
    flying->setFrame(rect);
    flying->setContentMode(UIViewContentMode::ScaleToFill);
    if (UIWindow* window = isViewLoaded() ? view()->window() : nullptr) window->addSubview(flying);

    const CGPoint start = centre(rect), end = centre(destination);
    auto move = CAKeyframeAnimation::animationWithKeyPath("position");
    move->calculationMode = CAKeyframeAnimation::CalculationMode::Cubic;
    move->fillMode = CAFillMode::Forwards;
    move->removedOnCompletion = false;
    QPainterPath path(QPointF(start.x, start.y));
    path.quadTo(QPointF(start.x - kFlyInCurve, start.y - kFlyInCurve), QPointF(end.x, end.y));
    move->path = path;

    auto shrink = CABasicAnimation::animationWithKeyPath("transform");
    shrink->toValue = CATransform3DMakeScale(kFlyInScale, kFlyInScale, 1);
    shrink->fillMode = CAFillMode::Forwards;
    shrink->removedOnCompletion = false;

    auto group = CAAnimationGroup::animation();
    group->animations = {move, shrink};
    group->delegate = std::make_shared<FlyInDelegate>(self());
    group->duration = kFlyInDuration;
    group->repeatCount = 0;
    group->fillMode = CAFillMode::Forwards;
    group->removedOnCompletion = false;
    group->setObject(kFlyInInfoKey, std::make_shared<FlyInInfo>(FlyInInfo{color, count, flying, end}));
    flying->layer()->addAnimation(group, kFlyInAnimationKey);
    flying->layer()->setPosition(end);

    auto entry = std::make_shared<CLUserColor>();
    entry->setColor(color);
    palette->addUserColor(entry);
    // The new chip takes its place unseen; it shows when the flight lands.
    auto strip = paletteStrip();
    if (auto list = strip ? strip->currentColorListView() : nullptr)
        list->insertColorAtIndex(palette->userColors().size() - 1, false, true);
}

void UserPaletteController::flyInDidStop(CAAnimation& animation) {
    auto palette = userPalette();
    auto strip = paletteStrip();
    auto list = strip ? strip->currentColorListView() : nullptr;
    CLColorView* chip = nullptr;
    if (list && palette && !palette->userColors().empty()) {
        const size_t last = palette->userColors().size() - 1;
        if (last < list->colorViews().size()) chip = &list->colorViewForColorAtIndex(last);
    }
    if (chip) chip->setAlpha(1);
    auto info = std::static_pointer_cast<FlyInInfo>(animation.objectForKey(kFlyInInfoKey));
    if (!info) return;
    if (auto flying = info->view.lock()) {
        flying->setAlpha(0);
        flying->layer()->setTransform(CATransform3DMakeScale(kFlyInScale, kFlyInScale, 1));
        flying->layer()->setPosition(info->point);
        flying->removeFromSuperview();
    }
    if (chip) wiggle(*chip);
}

void UserPaletteController::replaceCurrentPaletteWithPalette(const CLUserLibrary& received) {
    auto palette = userPalette();
    if (!palette) return;
    const auto image = received.extractionImage();
    // A palette from another device may hold more entries than a palette can; the first five come.
    auto entries = received.userColors();
    if (entries.size() > kMaximumPaletteColors) entries.resize(kMaximumPaletteColors);
    palette->setUserColors(std::move(entries));
    palette->setName(received.name());
    palette->setExtractionImage(image ? scaledImageWithSize(*image, kReceivedImageLength) : nullptr);
    palette->setExtractedColors(received.colors());
    if (auto strip = paletteStrip()) strip->reloadCurrentColorListView();
    if (contentViewController_) contentViewController_->userPaletteChanged();
    if (image) {
        if (!segmentControl_) view();
        segmentControl_->setSelectedSegmentIndex(UserPaletteTabImage);
        listTypeChangedAction();
    }
}

}  // namespace mv
