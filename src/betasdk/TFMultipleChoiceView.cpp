/*
 * Shows a list of answers as rows of a table, of which one can be ticked, with a submit button
 * below. build() sizes the table from the summed row heights and makes this view its delegate and
 * data source, so the table calls back for heights, cells and selection. selectedInstance_ holds
 * the chosen row: the selection handlers set it, new cells are styled from it and getAnswer()
 * reads it. build() assigns the table that setAnswers() and styleRow() use.
 */
#include "betasdk/TFCommonView.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/scroll/TableViewCell.h"

namespace mv::betasdk {

using namespace mv;

namespace {

constexpr int kCheckBoxTag = 0x7f01;
constexpr int kAnswerTextTag = 0x7f02;

// Stripes the rows: even rows get the darker grey (191), odd rows the lighter one (211).
std::shared_ptr<UIColor> rowColour(int64_t row) {
    return row % 2 == 0 ? tf_rgb255(191, 191, 191) : tf_rgb255(211, 211, 212);
}

}  // namespace

int TFMultipleChoiceView::calculateCellHeight(const std::optional<std::string>& answer) const {
    if (!answer) return 24;
    // The text is measured 41 points narrower than the label that shows it (width - 91), so the
    // height errs on the tall side: a 320-point view measures at 188 and draws at 229.
    const float width = contentView_->bounds().size.width - 132;
    const auto font = UIFont::systemFontOfSize(13);
    // The height limit of 100000 leaves the text practically unbounded. The cast drops the
    // fraction, which the 24 points of padding absorb: 31.6 gives 31 + 24 = 55.
    return int(sizeWithFont(*answer, *font, CGSizeMake(width, 100000), UILineBreakMode::WordWrap).height) + 24;
}

void TFMultipleChoiceView::build() {
    float height = 0;
    // Must add up the same heights that heightForRowAtIndexPath() reports: the table does not
    // scroll, so rows beyond its frame could not be reached.
    for (const auto& answer : answers_) height += float(calculateCellHeight(answer));
    const float top = float(labelHeight_.value_or(0));
    tableView_ = std::make_shared<UITableView>(CGRectMake(0, top, contentView_->bounds().size.width, height));
    auto self = std::static_pointer_cast<TFMultipleChoiceView>(sharedFromThis());
    // The view owns the table, so the table gets weak references back; shared ones would keep both
    // alive for good.
    tableView_->setDelegate(std::weak_ptr<UITableViewDelegate>(self));
    tableView_->setDataSource(std::weak_ptr<UITableViewDataSource>(self));
    tableView_->setScrollEnabled(false);
    contentView_->addSubview(tableView_);
    addSubmitButton(int(top + height));
    // Both images have to be set before the reload, since styleContent() puts one of them in each
    // new cell.
    checkBoxSelected_ = tf_sdk_image("checkbox_selected", "png");
    checkBoxUnselected_ = tf_sdk_image("checkbox_unselected", "png");
    tableView_->reloadData();

    // Only the first match is restored: with answers Yes, No, Yes and a previous Yes, row 0 is
    // chosen. No match leaves nothing selected.
    for (size_t i = 0; previousAnswer_ && i < answers_.size(); ++i) {
        if (answers_[i] != *previousAnswer_) continue;
        const auto indexPath = IndexPath::indexPathForItem(int64_t(i), 0);
        tableView_->selectRowAtIndexPath(indexPath, true, UITableViewScrollPosition::Bottom);
        // Called directly so that selectedInstance_ and the row's look are set along with the
        // table's own selection.
        didSelectRowAtIndexPath(*tableView_, indexPath);
        break;
    }
}

void TFMultipleChoiceView::setAnswers(std::vector<std::string> answers) {
    answers_ = std::move(answers);
    // The old index refers to the replaced list; cleared before the reload, it cannot tick a row
    // of the new one.
    selectedInstance_.reset();
    tableView_->reloadData();
}

std::optional<std::string> TFMultipleChoiceView::getAnswer() {
    // The cast also turns a negative row into a huge number, which the range check rejects.
    if (!selectedInstance_ || size_t(selectedInstance_->row()) >= answers_.size()) return std::nullopt;
    return answers_[size_t(selectedInstance_->row())];
}

std::optional<float> TFMultipleChoiceView::heightForRowAtIndexPath(UITableView&, IndexPath indexPath) {
    return float(calculateCellHeight(answers_.at(size_t(indexPath.row()))));
}

std::shared_ptr<UITableViewCell> TFMultipleChoiceView::cellForRowAtIndexPath(UITableView&, IndexPath indexPath) {
    const auto& answer = answers_.at(size_t(indexPath.row()));
    const float height = float(calculateCellHeight(answer));
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "answerCell");
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->setFrame(CGRectMake(0, 0, contentView_->bounds().size.width, height));
    // Starts right of the check box, which covers 16 to 33, and leaves 50 points free at the right
    // edge.
    auto text = std::make_shared<UILabel>(CGRectMake(41, 0, cell->bounds().size.width - 91, height));
    text->setTag(kAnswerTextTag);
    text->setNumberOfLines(0);
    text->setLineBreakMode(UILineBreakMode::WordWrap);
    text->setFont(UIFont::systemFontOfSize(13));
    text->setText(answer);
    text->setUserInteractionEnabled(false);
    cell->contentView()->addSubview(text);
    // Has to precede styleContent(), which centres the check box by the content view's height.
    cell->contentView()->setFrame(cell->bounds());
    // Colours and the check box follow the selection, also for a cell made again.
    styleContent(*cell->contentView(), indexPath.row(), selectedInstance_ == indexPath);
    return cell;
}

void TFMultipleChoiceView::styleRow(IndexPath indexPath, bool selected) {
    // A row without a cell is skipped; cellForRowAtIndexPath() styles it from selectedInstance_
    // when one is made.
    if (auto cell = tableView_->cellForRowAtIndexPath(indexPath))
        styleContent(*cell->contentView(), indexPath.row(), selected);
}

void TFMultipleChoiceView::styleContent(UIView& content, int64_t row, bool selected) {
    // Without this, each restyling would stack another box on the last. The new box is added after
    // the loop, so it keeps its own background.
    if (auto old = content.viewWithTag(kCheckBoxTag)) old->removeFromSuperview();
    const auto colour = selected ? tf_rgb255(49, 96, 136) : rowColour(row);
    for (const auto& subview : content.subviews()) {
        subview->setBackgroundColor(colour);
        if (auto label = std::dynamic_pointer_cast<UILabel>(subview))
            label->setTextColor(selected ? UIColor::whiteColor() : textColor_);
    }
    auto box = std::make_shared<UIImageView>(selected ? checkBoxSelected_ : checkBoxUnselected_);
    box->setTag(kCheckBoxTag);
    box->setFrame(CGRectMake(16, content.bounds().size.height / 2 - 8, 17, 16));
    content.addSubview(box);
    content.setBackgroundColor(colour);
}

void TFMultipleChoiceView::didSelectRowAtIndexPath(UITableView&, IndexPath indexPath) {
    // Choosing the same row again skips this step, so its tick stays.
    if (selectedInstance_ && *selectedInstance_ != indexPath) styleRow(*selectedInstance_, false);
    selectedInstance_ = indexPath;
    styleRow(indexPath, true);
    // A moment later the submit button comes into view.
    std::weak_ptr<TFMultipleChoiceView> weak = std::static_pointer_cast<TFMultipleChoiceView>(sharedFromThis());
    // The weak pointer lets the view go away during the three seconds. Each selection starts a
    // timer of its own.
    Timer::scheduledTimer(3.0, false, [weak](Timer&) {
        if (auto view = weak.lock())
            view->scrollRectToVisible(CGRectMake(view->bounds().size.width, view->bounds().size.height, 1, 1), true);
    });
}

void TFMultipleChoiceView::didDeselectRowAtIndexPath(UITableView&, IndexPath indexPath) {
    // If another row has already been chosen, the late deselection of the old one must not clear
    // it.
    if (selectedInstance_ == indexPath) selectedInstance_.reset();
    styleRow(indexPath, false);
}

}  // namespace mv::betasdk
