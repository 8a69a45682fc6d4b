#pragma once
// The modal editor of one line of text (a new tag, a palette's new name): a message above a text
// field, Cancel and Done. It reports once, when it goes after Done or Return; Cancel reports
// nothing. The caller configures it after loading its view and reads `textField` itself.
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/TextField.h"

#include <memory>

namespace mv {

class UISingleLineTextFieldEditor;

class UISingleLineTextFieldEditorDelegate {
public:
    virtual ~UISingleLineTextFieldEditorDelegate() = default;
    virtual void textFieldEditorDidFinishEditing(UISingleLineTextFieldEditor& editor) = 0;
};

class UISingleLineTextFieldEditor : public UIViewController, public UITextFieldDelegate {
public:
    UISingleLineTextFieldEditor() = default;
    ~UISingleLineTextFieldEditor() override;

    // Valid once the view is loaded.
    const std::shared_ptr<UITextField>& textField() const { return textField_; }
    const std::shared_ptr<UILabel>& messageField() const { return messageField_; }
    std::weak_ptr<UISingleLineTextFieldEditorDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UISingleLineTextFieldEditorDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isCancelled() const { return isCancelled_; }

    void done();
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool textFieldShouldReturn(UITextField& field) override;

private:
    std::shared_ptr<UITextField> textField_;
    std::shared_ptr<UILabel> messageField_;
    std::weak_ptr<UISingleLineTextFieldEditorDelegate> delegate_;
    bool isCancelled_ = false;
    bool reported_ = false;
};

}  // namespace mv
