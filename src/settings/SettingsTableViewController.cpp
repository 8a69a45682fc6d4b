/*
 * Builds footer views for a grouped table: the text from titleForFooterInSection goes into a
 * wrapping label, and the footer is made as tall as that label needs at the table's current width.
 */
#include "settings/SettingsTableViewController.h"

#include "platform/graphics/Font.h"
#include "platform/ui/controls/Label.h"

namespace mv {

namespace {

constexpr float kSideInset = 20;
constexpr float kTopInset = 6;
constexpr float kBottomInset = 8;

std::shared_ptr<UILabel> footerLabel(const std::string& text, float width) {
    auto label = std::make_shared<UILabel>();
    label->setText(text);
    label->setNumberOfLines(0);
    label->setFont(UIFont::systemFontOfSize(15));
    label->setTextColor(UIColor::colorWithRed(77 / 255.0f, 87 / 255.0f, 107 / 255.0f, 1));
    label->setTextAlignment(UITextAlignment::Center);
    label->setBackgroundColor(UIColor::clearColor());
    label->setOpaque(false);
    // In a table 320 wide the label gets 320 - 2 * 20 = 280. Text, font and line count have to be
    // set by now, because sizeThatFits measures with them.
    const float inner = width - 2 * kSideInset;
    label->setFrame(CGRectMake(kSideInset, kTopInset, inner, label->sizeThatFits(CGSizeMake(inner, 0)).height));
    return label;
}

}  // namespace

std::shared_ptr<UIView> SettingsTableViewController::viewForFooterInSection(UITableView& tableView, int64_t section) {
    const std::string text = titleForFooterInSection(tableView, section);
    if (text.empty()) return nullptr;
    const float width = tableView.bounds().size.width;
    auto label = footerLabel(text, width);
    // A label 40 high gives a footer of 6 + 40 + 8 = 54.
    auto footer = std::make_shared<UIView>(
        CGRectMake(0, 0, width, kTopInset + label->frame().size.height + kBottomInset));
    footer->setOpaque(false);
    footer->setBackgroundColor(UIColor::clearColor());
    footer->setUserInteractionEnabled(false);
    // Only the width follows the footer; the height stays as measured here.
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    footer->addSubview(label);
    return footer;
}

}  // namespace mv
