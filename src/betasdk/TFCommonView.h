#pragma once
// The views inside the SDK's screens: the question views (free text, one choice out of a list,
// yes or no) and the free-feedback view, on a scroll view with a rounded content box. They
// report to their screen through TFCommonViewDelegate and the notification "submitPressed".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls/Button.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/scroll/TableView.h"
#include "platform/ui/text/TextView.h"

namespace mv::betasdk {

inline constexpr const char* kTFSubmitPressed = "submitPressed";

class TFCommonViewDelegate {
public:
    virtual ~TFCommonViewDelegate() = default;
    // Makes the screen's right toolbar button perform `action` under `title`.
    virtual void changeDoneButton(mv::UITargetAction action, const std::string& title) = 0;
    virtual void restoreDoneButton() = 0;
};

// An image the SDK wrote into its folder ("name@2x.ext" on the scale-2 window).
std::shared_ptr<mv::UIImage> tf_sdk_image(const char* name, const char* extension);
std::shared_ptr<mv::UIColor> tf_rgb255(int red, int green, int blue);
// The grey of the rounded boxes and the dark grey of their texts.
std::shared_ptr<mv::UIColor> tf_content_grey();
std::shared_ptr<mv::UIColor> tf_text_grey();

class TFCommonView : public mv::UIScrollView {
public:
    // The view for a question type: "long_answer" and "feedback" a long answer, "multiple_choice"
    // and "yes_no" a choice list when there is at least one answer; anything else none. The SDK's
    // images are written first.
    static std::shared_ptr<TFCommonView> showViewForQuestionType(const std::string& type, mv::CGRect frame,
                                                                 const std::optional<std::string>& prompt,
                                                                 const std::vector<std::string>& possibleAnswers,
                                                                 const std::optional<std::string>& previousAnswer);
    static std::shared_ptr<TFCommonView> showViewForFeedback(mv::CGRect frame);

    TFCommonView(mv::CGRect frame, const std::optional<std::string>& prompt, std::vector<std::string> answers,
                 std::optional<std::string> previousAnswer);

    virtual std::optional<std::string> getAnswer() { return std::nullopt; }
    void addSubmitButton(int y);
    static void submit();

    void setCommonViewDelegate(TFCommonViewDelegate* delegate) { commonViewDelegate_ = delegate; }
    const std::shared_ptr<mv::UIView>& contentView() const { return contentView_; }
    std::optional<int> labelHeight() const { return labelHeight_; }
    const std::shared_ptr<mv::UIButton>& submitButton() const { return submitButton_; }

protected:
    // The answer area, made once the view is shared (tables and text views keep it as delegate).
    virtual void build() {}

    std::vector<std::string> answers_;
    std::optional<std::string> previousAnswer_;
    std::shared_ptr<mv::UIColor> contentBackgroundColor_, textColor_;
    std::shared_ptr<mv::UIView> contentView_;
    TFCommonViewDelegate* commonViewDelegate_ = nullptr;  // the screen, which owns this view
    std::optional<int> labelHeight_;
    std::shared_ptr<mv::UIButton> submitButton_;
};

class TFLongAnswerView : public TFCommonView, public mv::UITextViewDelegate {
public:
    using TFCommonView::TFCommonView;
    std::optional<std::string> getAnswer() override;
    void setPreviousAnswer(const std::string& text);
    void done();
    const std::shared_ptr<mv::UITextView>& answerView() const { return answerView_; }

    void textViewDidBeginEditing(mv::UITextView&) override;
    void touchesEnded(const mv::TouchSet& touches, mv::UIEvent* event) override;

protected:
    void build() override;

private:
    std::shared_ptr<mv::UITextView> answerView_;
};

class TFMultipleChoiceView : public TFCommonView, public mv::UITableViewDataSource, public mv::UITableViewDelegate {
public:
    using TFCommonView::TFCommonView;
    std::optional<std::string> getAnswer() override;
    int calculateCellHeight(const std::optional<std::string>& answer) const;
    void setAnswers(std::vector<std::string> answers);
    const std::shared_ptr<mv::UITableView>& tableView() const { return tableView_; }
    std::optional<mv::IndexPath> selectedInstance() const { return selectedInstance_; }

    int64_t numberOfRowsInSection(mv::UITableView&, int64_t) override { return int64_t(answers_.size()); }
    std::shared_ptr<mv::UITableViewCell> cellForRowAtIndexPath(mv::UITableView&, mv::IndexPath indexPath) override;
    std::optional<float> heightForRowAtIndexPath(mv::UITableView&, mv::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(mv::UITableView&, mv::IndexPath indexPath) override;
    void didDeselectRowAtIndexPath(mv::UITableView&, mv::IndexPath indexPath) override;

protected:
    void build() override;

private:
    void styleRow(mv::IndexPath indexPath, bool selected);
    void styleContent(mv::UIView& content, int64_t row, bool selected);

    std::shared_ptr<mv::UITableView> tableView_;
    std::optional<mv::IndexPath> selectedInstance_;
    std::shared_ptr<mv::UIImage> checkBoxSelected_, checkBoxUnselected_;
};

// A choice list with the answers the service sends for a yes/no question.
class TFYesNoView : public TFMultipleChoiceView {
public:
    using TFMultipleChoiceView::TFMultipleChoiceView;
};

// The free-feedback view: a text view in a box of 160 points that takes the keyboard at once.
class TFFeedbackView : public TFCommonView, public mv::UITextViewDelegate {
public:
    explicit TFFeedbackView(mv::CGRect frame);
    std::optional<std::string> getAnswer() override;
    void done();
    const std::shared_ptr<mv::UITextView>& feedback() const { return feedback_; }

protected:
    void build() override;

private:
    std::shared_ptr<mv::UITextView> feedback_;
};

}  // namespace mv::betasdk
