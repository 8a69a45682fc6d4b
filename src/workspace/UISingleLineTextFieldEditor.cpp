/*
 * Builds a label and a text field in code and ties Cancel, Done and the Return key to one closing
 * path. cancel() and textFieldShouldReturn() both go through done(), which sets the status bar
 * back to black, runs the main server again and dismisses the screen. The report to the delegate
 * comes later, from viewWillDisappear(), which first checks the cancelled and reported flags. The
 * presenter is expected to have stopped the main server beforehand.
 */
#include "workspace/UISingleLineTextFieldEditor.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Screen.h"
#include "workspace/MainServerSwitch.h"

namespace mv {

UISingleLineTextFieldEditor::~UISingleLineTextFieldEditor() { delegate_.reset(); }

void UISingleLineTextFieldEditor::loadView() {
    CGRect frame = UIScreen::mainScreen().applicationFrame();
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // With a frame 320 wide, the label and the field are both 280 wide with margins of 20; the
    // label spans y 20 to 60 and the field 70 to 101.
    messageField_ = std::make_shared<UILabel>(CGRectMake(20, 20, frame.size.width - 40, 40));
    messageField_->setBackgroundColor(UIColor::clearColor());
    messageField_->setFont(UIFont::systemFontOfSize(15));
    messageField_->setNumberOfLines(2);
    messageField_->setLineBreakMode(UILineBreakMode::WordWrap);
    messageField_->setTextAlignment(UITextAlignment::Center);
    view->addSubview(messageField_);
    textField_ = std::make_shared<UITextField>(CGRectMake(20, 70, frame.size.width - 40, 31));
    textField_->setBorderStyle(UITextBorderStyle::RoundedRect);
    textField_->setFont(UIFont::systemFontOfSize(17));
    textField_->returnKeyType = UIReturnKeyType::Done;
    view->addSubview(textField_);
    setView(view);
}

void UISingleLineTextFieldEditor::viewDidLoad() {
    view()->setBackgroundColor(UIColor::colorWithWhite(0.8f, 1.0f));
    textField_->setDelegate(std::static_pointer_cast<UISingleLineTextFieldEditor>(sharedFromThis()));
    // The button actions capture only a weak reference, so their closures do not keep this screen
    // alive.
    std::weak_ptr<UISingleLineTextFieldEditor> weak = std::static_pointer_cast<UISingleLineTextFieldEditor>(sharedFromThis());
    auto item = navigationItem();
    item->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Cancel, UITargetAction(sharedFromThis(), "cancel:", [weak](UIResponder*, UIEvent*) {
            if (auto self = weak.lock()) self->cancel();
        })));
    item->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Done, UITargetAction(sharedFromThis(), "done:", [weak](UIResponder*, UIEvent*) {
            if (auto self = weak.lock()) self->done();
        })));
}

void UISingleLineTextFieldEditor::viewWillAppear(bool) {
    textField_->becomeFirstResponder();
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::Default, true);
}

void UISingleLineTextFieldEditor::done() {
    // Holds this object until the end of the method, as dismissing may drop the last other
    // reference to it.
    auto keep = sharedFromThis();
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
    runMainServer();
    dismissModalViewControllerAnimated(true);
}

void UISingleLineTextFieldEditor::cancel() {
    // Set before done(), because viewWillDisappear() reads it to decide whether to report.
    isCancelled_ = true;
    done();
}

void UISingleLineTextFieldEditor::viewWillDisappear(bool) {
    if (textField_->isFirstResponder()) textField_->resignFirstResponder();
    // One report per edit, even if the screen is shown and hidden again.
    if (isCancelled_ || reported_) return;
    // Set before the call, so a delegate that hides the screen again cannot cause a second report.
    reported_ = true;
    if (auto delegate = delegate_.lock()) delegate->textFieldEditorDidFinishEditing(*this);
}

bool UISingleLineTextFieldEditor::textFieldShouldReturn(UITextField&) {
    done();
    return true;
}

}  // namespace mv
