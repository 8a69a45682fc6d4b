/*
 * Builds the SDK's question and feedback views and carries their answers' submission. The two
 * factory functions prepare the look and feel, construct a view and only then call build: the
 * constructor lays out the box and the prompt and records in labelHeight_ where the prompt ends,
 * and build places the answer area from there. Submitting posts a notification without the answer,
 * which is read through getAnswer. While a long answer is edited, the screen's toolbar button is
 * borrowed through the delegate and handed back by done.
 */
#include "betasdk/TFCommonView.h"

#include <algorithm>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFLookAndFeel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Touch.h"

namespace mv::betasdk {

using namespace mv;

std::shared_ptr<UIImage> tf_sdk_image(const char* name, const char* extension) {
    return UIImage::imageWithContentsOfFile(TFAirTrafficController::imagePath(name, extension).string());
}

// Channels run from 0 to 255 and are not clamped here: 51 becomes 0.2. Without the casts, integer
// division would turn every value from 0 to 254 into 0.
std::shared_ptr<UIColor> tf_rgb255(int red, int green, int blue) {
    return UIColor::colorWithRed(float(red) / 255, float(green) / 255, float(blue) / 255, 1);
}

std::shared_ptr<TFCommonView> TFCommonView::showViewForQuestionType(const std::string& type, CGRect frame,
                                                                    const std::optional<std::string>& prompt,
                                                                    const std::vector<std::string>& possibleAnswers,
                                                                    const std::optional<std::string>& previousAnswer) {
    // Has to precede construction, because the base constructor already loads the background tile
    // from the SDK's folder.
    TFLookAndFeel::setupLookAndFeel();
    std::shared_ptr<TFCommonView> view;
    if (type == "long_answer" || type == "feedback")
        view = std::make_shared<TFLongAnswerView>(frame, prompt, possibleAnswers, previousAnswer);
    else if (type == "multiple_choice" && !possibleAnswers.empty())
        view = std::make_shared<TFMultipleChoiceView>(frame, prompt, possibleAnswers, previousAnswer);
    else if (type == "yes_no" && !possibleAnswers.empty())
        view = std::make_shared<TFYesNoView>(frame, prompt, possibleAnswers, previousAnswer);
    // Kept out of the constructor because a virtual call there would not reach the subclass, and
    // sharedFromThis needs an existing shared owner. An unmatched type leaves the view null, which
    // callers must expect.
    if (view) view->build();
    return view;
}

std::shared_ptr<TFCommonView> TFCommonView::showViewForFeedback(CGRect frame) {
    TFLookAndFeel::setupLookAndFeel();
    auto view = std::make_shared<TFFeedbackView>(frame);
    // TFFeedbackView declares build protected, so it is called through the base type, where this
    // class has access; the override still runs.
    std::static_pointer_cast<TFCommonView>(view)->build();
    return view;
}

TFCommonView::TFCommonView(CGRect frame, const std::optional<std::string>& prompt, std::vector<std::string> answers,
                           std::optional<std::string> previousAnswer)
    : UIScrollView(frame), answers_(std::move(answers)), previousAnswer_(std::move(previousAnswer)) {
    setBackgroundColor(UIColor::colorWithPatternImage(tf_sdk_image("bg_bluetile", "jpg")));
    contentBackgroundColor_ = tf_content_grey();
    textColor_ = tf_text_grey();

    const CGSize own = frame.size;
    // The box is inset by 15 points at the sides and 25 at top and bottom: a 320 x 480 frame gives
    // a box of 290 x 430.
    contentView_ = std::make_shared<UIView>(CGRectMake(15, 25, own.width - 30, own.height - 50));
    contentView_->setBackgroundColor(contentBackgroundColor_);
    contentView_->layer()->setCornerRadius(15);

    // Without a prompt labelHeight_ stays unset, and a long answer then starts at the top of the
    // box.
    if (prompt) {
        auto caption = std::make_shared<UILabel>(CGRectMake(25, 18, 50, 14));
        caption->setText("Question:");
        caption->setFont(UIFont::systemFontOfSize(11));
        caption->setBackgroundColor(contentBackgroundColor_);
        caption->setTextColor(textColor_);
        contentView_->addSubview(caption);

        const float boxWidth = contentView_->bounds().size.width;
        const auto font = UIFont::boldSystemFontOfSize(17);
        // Measured 25 points narrower than the label will be, so the text wraps no later here than
        // in the label and the height is enough for its lines. The limit of 100000 leaves the
        // height practically free.
        const float height =
            sizeWithFont(*prompt, *font, CGSizeMake(boxWidth - 75, 100000), UILineBreakMode::WordWrap).height;
        auto text = std::make_shared<UILabel>(CGRectMake(25, 30, boxWidth - 50, height));
        text->setNumberOfLines(0);
        text->setLineBreakMode(UILineBreakMode::WordWrap);
        text->setFont(font);
        text->setBackgroundColor(contentBackgroundColor_);
        text->setTextColor(textColor_);
        text->setText(*prompt);
        text->setUserInteractionEnabled(false);
        contentView_->addSubview(text);
        // The answer area starts 15 points below the prompt: a text 42 points high gives 30 + 42 +
        // 15 = 87. Fractions are dropped.
        labelHeight_ = int(text->frame().origin.y + text->frame().size.height + 15);
    }
    addSubview(contentView_);
}

// Takes the lower edge of the answer area, in the box's coordinates, and puts the button 15 points
// above the box's bottom either way. With a box 430 high, y = 247 fits and the button sits at 385;
// y = 400 needs 460, so the box grows to that, the scroll content becomes 515 high and the button
// sits at 415. Call it after contentView_ has its width, which centres the button.
void TFCommonView::addSubmitButton(int y) {
    CGRect box = contentView_->frame();
    float top;
    if (float(y) + 60 > box.size.height) {
        box.size.height = float(y) + 60;
        contentView_->setFrame(box);
        setContentSize(CGSizeMake(contentSize().width, float(y) + 115));
        top = float(y) + 15;
    } else {
        top = box.size.height - 45;
        setContentSize(bounds().size);
    }
    submitButton_ = std::make_shared<UIButton>(CGRectMake(box.size.width / 2 - 61, top, 122, 30));
    submitButton_->setBackgroundImage(tf_sdk_image("button_submitanswer", "png"), UIControlStateNormal);
    // The handler captures nothing, which works because submit is static.
    submitButton_->addTarget(UITargetAction::ownedBy(this, "submit:", [](UIResponder*, UIEvent*) { submit(); }),
                             UIControlEventTouchUpInside);
    contentView_->addSubview(submitButton_);
}

void TFCommonView::submit() { NotificationCenter::defaultCenter().postNotification(kTFSubmitPressed); }

std::shared_ptr<UIColor> tf_content_grey() { return UIColor::colorWithRed(0.81f, 0.81f, 0.81f, 1); }
std::shared_ptr<UIColor> tf_text_grey() { return UIColor::colorWithRed(0.2745f, 0.2745f, 0.2745f, 1); }

namespace {

std::shared_ptr<UITextView> answerTextView(CGRect frame, const std::string& text) {
    auto view = std::make_shared<UITextView>(frame);
    view->layer()->setCornerRadius(15);
    view->setClipsToBounds(true);
    view->setTextColor(UIColor::blackColor());
    view->setBackgroundColor(UIColor::whiteColor());
    view->setFont(UIFont::systemFontOfSize(15));
    view->setText(text);
    return view;
}

// Only a truly empty text counts as no answer; one made of spaces is returned as it is.
std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Gives up the keyboard only if the focused view lies inside this one, so editing elsewhere on the
// screen is left alone.
void endEditingIn(UIView& view) {
    auto* responder = dynamic_cast<UIView*>(UIResponder::firstResponder());
    if (responder && responder->isDescendantOfView(&view)) responder->resignFirstResponder();
}

}  // namespace

void TFLongAnswerView::build() {
    const float boxWidth = contentView_->bounds().size.width;
    const int top = labelHeight_.value_or(0);
    answerView_ = answerTextView(CGRectMake(20, float(top), boxWidth - 40, 160), previousAnswer_.value_or(""));
    // The delegate interface is a separate base of this class, so the shared pointer is cast
    // across to it dynamically.
    answerView_->setDelegate(std::dynamic_pointer_cast<UITextViewDelegate>(sharedFromThis()));
    contentView_->addSubview(answerView_);
    addSubmitButton(top + 160);
}

std::optional<std::string> TFLongAnswerView::getAnswer() { return nonEmpty(answerView_->text()); }

// Needs a view that build has already run on, since it writes straight into answerView_.
void TFLongAnswerView::setPreviousAnswer(const std::string& text) {
    previousAnswer_ = text;
    answerView_->setText(text);
}

void TFLongAnswerView::textViewDidBeginEditing(UITextView&) {
    // Room for the keyboard below the answer, which moves to the top.
    const CGSize size = contentSize();
    setContentSize(CGSizeMake(size.width, size.height + 216));
    // The answer sits inside the content box, but the scroll offset is in this view's coordinates,
    // hence the conversion: an answer at 87 in a box at 25 scrolls to 112.
    const CGRect answer = answerView_->convertRectToView(answerView_->bounds(), this);
    setContentOffset(CGPointMake(contentOffset().x, answer.origin.y), true);
    if (commonViewDelegate_) {
        auto self = std::static_pointer_cast<TFLongAnswerView>(sharedFromThis());
        commonViewDelegate_->changeDoneButton(
            UITargetAction(self, "done:", [weak = std::weak_ptr(self)](UIResponder*, UIEvent*) {
                // The weak pointer keeps the stored action from prolonging the view's life; once
                // the view is gone, pressing the button does nothing.
                if (auto view = weak.lock()) view->done();
            }),
            "Done");
    }
}

// Reached from the borrowed toolbar button and from a touch that ends outside the answer.
void TFLongAnswerView::done() {
    setContentSize(bounds().size);
    setContentOffset(CGPointMake(0, 0), true);
    if (commonViewDelegate_) commonViewDelegate_->restoreDoneButton();
    endEditingIn(*this);
}

// The point is taken in the answer's own coordinates, so inside means from 0 to its width and
// height, edges included. Just one touch of the set is examined, and an empty set is ignored
// before it is dereferenced.
void TFLongAnswerView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    UIScrollView::touchesEnded(touches, event);
    if (touches.empty()) return;
    const CGPoint p = (*touches.begin())->locationInView(answerView_.get());
    const CGSize size = answerView_->bounds().size;
    if (p.x < 0 || p.y < 0 || p.x > size.width || p.y > size.height) done();
}

TFFeedbackView::TFFeedbackView(CGRect frame) : TFCommonView(frame, std::nullopt, {}, std::nullopt) {}

// Shrinks the box to the text view's height and adds no submit button, so submitButton() stays
// null and done takes over the submitting.
void TFFeedbackView::build() {
    CGRect box = contentView_->frame();
    box.size.height = 160;
    contentView_->setFrame(box);
    feedback_ = answerTextView(CGRectMake(0, 0, box.size.width, 160), "");
    feedback_->setDelegate(std::dynamic_pointer_cast<UITextViewDelegate>(sharedFromThis()));
    contentView_->addSubview(feedback_);
    feedback_->becomeFirstResponder();
}

std::optional<std::string> TFFeedbackView::getAnswer() { return nonEmpty(feedback_->text()); }

// Posts the notification first and gives up the keyboard afterwards; the text stays in the view,
// so getAnswer still returns it.
void TFFeedbackView::done() {
    submit();
    endEditingIn(*this);
}

}  // namespace mv::betasdk
