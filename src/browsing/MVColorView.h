#pragma once
// A white swatch frame holding one guide chip that neither drags nor highlights (the full-screen
// colour pages), and the archivable chip of the palette layout board built on it.
#include "browsing/CLColorView.h"
#include "platform/foundation/Coding.h"
#include "platform/ui/controls/Button.h"

#include <memory>

namespace mv {

class MVColorView : public UIView {
public:
    explicit MVColorView(CGRect frame = CGRectZero);
    static std::shared_ptr<MVColorView> initWithColor(CLColorRef color);

    const CLColorRef& color() const { return color_; }
    // A spacer colour is kept as no colour.
    void setColor(CLColorRef color);
    const std::shared_ptr<CLColorView>& colorView() const { return colorView_; }
    bool showsDetails() const { return showsDetails_; }
    void setShowsDetails(bool shows);
    // With a shadow only touches 8 points or more inside the edge count.
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool has);
    // The dark information button, hidden until the owner shows it.
    const std::shared_ptr<UIButton>& detailButton() const { return detailButton_; }

    bool pointInside(CGPoint point, UIEvent* event) override;
    void layoutSubviews() override;

private:
    CLColorRef color_;
    std::shared_ptr<CLColorView> colorView_;
    std::shared_ptr<UIButton> detailButton_;
    bool showsDetails_ = true;
    bool hasShadow_ = true;
};

class VeltoraChipView : public UIView, public Coding {
public:
    explicit VeltoraChipView(CGRect frame = CGRectMake(0, 0, 10, 10));
    static std::shared_ptr<VeltoraChipView> initWithColor(CLColorRef color);
    // Makes archived chips decodable; call before reading a layout board.
    static void registerForArchiving();

    const std::shared_ptr<MVColorView>& colorView() const { return colorView_; }
    const CLColorRef& color() const { return colorView_->color(); }
    void setColor(CLColorRef color);
    bool drawsLabel() const { return true; }
    void setDrawsLabel(bool) {}
    bool drawsShadow() const { return colorView_->hasShadow(); }
    void setDrawsShadow(bool draws) { colorView_->setHasShadow(draws); }
    bool drawsBorder() const { return drawsBorder_; }
    // An empty chip with a border is outlined in dark grey.
    void setDrawsBorder(bool draws);
    bool drawsLargeLabels() const { return !colorView_->showsDetails(); }
    void setDrawsLargeLabels(bool large) { colorView_->setShowsDetails(!large); }

    std::string classNameForArchiver() const override { return "VeltoraChipView"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // The colour comes back from its guide by identifier and book-order position.
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    void applyBorder();

    std::shared_ptr<MVColorView> colorView_;
    bool drawsBorder_ = false;
};

}  // namespace mv
