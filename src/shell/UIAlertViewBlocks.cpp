/*
 * Routes the button clicks of alerts and action sheets to a completion. Each show function wraps
 * its completion in a delegate, files that delegate in a static map under the panel's address and
 * sets it on the panel before showing it. A click runs the completion with the button's index, and
 * the did-dismiss callback erases the map entry. A null panel is ignored and its completion is not
 * called.
 */
#include "shell/UIAlertViewBlocks.h"

#include "platform/ui/controllers/Toolbar.h"

#include <map>

namespace mv {

namespace {

// The delegate that holds a panel's completion, kept while the panel is shown.
class CompletionDelegate : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    explicit CompletionDelegate(UIAlertCompletion completion) : completion_(std::move(completion)) {}
    void alertViewClickedButtonAtIndex(UIAlertView&, int index) override { call(index); }
    void alertViewDidDismissWithButtonIndex(UIAlertView& alert, int) override { release(&alert); }
    void actionSheetClickedButtonAtIndex(UIActionSheet&, int index) override { call(index); }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& sheet, int) override { release(&sheet); }

    static std::map<const AlertPanel*, std::shared_ptr<CompletionDelegate>>& held() {
        static std::map<const AlertPanel*, std::shared_ptr<CompletionDelegate>> delegates;
        return delegates;
    }

private:
    void call(int index) {
        // An empty completion is allowed; calling an empty std::function would throw.
        if (completion_) completion_(index);
    }
    // Static, and no member is used after the erase, which may drop the last reference to the
    // delegate making this call.
    static void release(const AlertPanel* panel) { held().erase(panel); }

    UIAlertCompletion completion_;
};

std::shared_ptr<CompletionDelegate> hold(const AlertPanel& panel, UIAlertCompletion completion) {
    auto delegate = std::make_shared<CompletionDelegate>(std::move(completion));
    // Holding the same panel again replaces its entry, so the map lets go of the earlier
    // completion.
    CompletionDelegate::held()[&panel] = delegate;
    return delegate;
}

}  // namespace

void showWithCompletion(const std::shared_ptr<UIAlertView>& alert, UIAlertCompletion completion) {
    if (!alert) return;
    alert->setDelegate(hold(*alert, std::move(completion)));
    alert->show();
}

void showFromRect(const std::shared_ptr<UIActionSheet>& sheet, CGRect rect, UIView* view, UIAlertCompletion completion) {
    if (!sheet) return;
    sheet->setDelegate(hold(*sheet, std::move(completion)));
    sheet->showFromRect(rect, view, true);
}

void showFromBarButtonItem(const std::shared_ptr<UIActionSheet>& sheet, const UIBarButtonItem& item,
                           UIAlertCompletion completion) {
    if (!sheet) return;
    sheet->setDelegate(hold(*sheet, std::move(completion)));
    sheet->showFromBarButtonItem(item, true);
}

void showFromToolbar(const std::shared_ptr<UIActionSheet>& sheet, UIToolbar& toolbar, UIAlertCompletion completion) {
    if (!sheet) return;
    sheet->setDelegate(hold(*sheet, std::move(completion)));
    sheet->showFromToolbar(toolbar);
}

}  // namespace mv
