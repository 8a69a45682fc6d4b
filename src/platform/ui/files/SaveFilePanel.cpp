/*
 * Asks the user where to save a file, first through the desktop's chooser and, where that is
 * unavailable, with a panel of the program's own. The panel has a name field and a table of
 * subfolders; showFolder moves it to another folder and refills the table. Saving checks the name
 * and the target, asks before replacing a file, and then ends in finish, as cancelling does.
 * finish dismisses the panel and hands the completion a path, or nullopt for a cancel. Views and
 * queued blocks refer back to the panel weakly, except for the last block, which must keep it
 * alive.
 */
#include "platform/ui/files/SaveFilePanel.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/files/DesktopFileChooser.h"
#include "platform/ui/files/SaveTarget.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/ui/view/Window.h"

#include <algorithm>
#include <system_error>

namespace mv {

namespace {

// The views below the bar are placed relative to this height, so changing it moves them all.
constexpr float kBarHeight = 44;

// The screen in front: the key window's root, or what it presented, and so on.
UIViewController* frontController() {
    UIWindow* window = UIWindow::keyWindow();
    // Null without a key window or a root controller; the caller must check for it.
    UIViewController* front = window ? window->rootViewController().get() : nullptr;
    while (front && front->modalViewController()) front = front->modalViewController();
    return front;
}

}  // namespace

// The holder keeps the chooser alive after this function returns: the completion captures the
// holder, and the holder owns the chooser that owns the completion. The circle is deliberate and
// lasts until the completion resets the holder.
void chooseSaveLocation(const std::string& title, const std::filesystem::path& folder, const std::string& name,
                        SaveLocationCompletion completion) {
    // The portal's request lives until it answers; then, where there is none, the panel.
    auto holder = std::make_shared<std::shared_ptr<DesktopFileChooser>>();
    *holder = DesktopFileChooser::chooseSaveLocation(
        title, folder, name,
        [holder, title, folder, name, completion](DesktopFileChooserOutcome outcome, const std::filesystem::path& path) {
            // Breaks the circle, without which the chooser would never be freed. It waits for a
            // later turn of the queue so that the chooser is not destroyed while its completion is
            // running.
            DispatchQueue::main()->async([holder] { holder->reset(); });
            if (outcome == DesktopFileChooserOutcome::Chosen) return completion(path);
            if (outcome == DesktopFileChooserOutcome::Cancelled) return completion(std::nullopt);
            UIViewController* front = frontController();
            // With no screen to present on, the caller still gets its answer, the same as for a
            // cancel.
            if (!front) return completion(std::nullopt);
            front->presentModalViewController(SaveFilePanel::create(title, folder, name, completion), true);
        });
}

std::shared_ptr<SaveFilePanel> SaveFilePanel::create(std::string title, std::filesystem::path folder, std::string name,
                                                     SaveLocationCompletion completion) {
    // The panel has to be owned by a shared_ptr from the start, since loadView and other methods
    // call sharedFromThis.
    return std::shared_ptr<SaveFilePanel>(
        new SaveFilePanel(std::move(title), std::move(folder), std::move(name), std::move(completion)));
}

SaveFilePanel::SaveFilePanel(std::string title, std::filesystem::path folder, std::string name,
                             SaveLocationCompletion completion)
    : name_(std::move(name)), folder_(std::move(folder)), completion_(std::move(completion)) {
    setTitle(std::move(title));
}

void SaveFilePanel::loadView() {
    // The base class goes first: the root view used below comes from it.
    UIViewController::loadView();
    const auto& root = view();
    root->setBackgroundColor(UIColor::colorWithWhite(0.94f, 1));
    const float width = root->bounds().size.width, height = root->bounds().size.height;
    // The panel owns the bar, the field and the table; strong references back from their actions
    // would keep it alive for good.
    std::weak_ptr<SaveFilePanel> weak = std::static_pointer_cast<SaveFilePanel>(sharedFromThis());

    bar_ = std::make_shared<UINavigationBar>(CGRectMake(0, 0, width, kBarHeight));
    bar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto item = std::make_shared<UINavigationItem>(title());
    UITargetAction cancelAction("cancel:", [weak](UIResponder*, UIEvent*) {
        if (auto self = weak.lock()) self->cancel();
    });
    UITargetAction saveAction("save:", [weak](UIResponder*, UIEvent*) {
        if (auto self = weak.lock()) self->save();
    });
    item->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::Cancel, std::move(cancelAction)));
    saveItem_ = std::make_shared<UIBarButtonItem>("Save", UIBarButtonItemStyle::Done, std::move(saveAction));
    item->setRightBarButtonItem(saveItem_);
    bar_->pushNavigationItem(item, false);
    root->addSubview(bar_);

    auto nameLabel = std::make_shared<UILabel>(CGRectMake(10, kBarHeight + 12, 64, 30));
    nameLabel->setText("Name:");
    nameLabel->setFont(UIFont::boldSystemFontOfSize(14));
    nameLabel->setBackgroundColor(nullptr);
    root->addSubview(nameLabel);
    // The field starts at 74, after the label, and leaves 10 points on the right: in a view 320
    // wide it is 320 - 84 = 236.
    nameField_ = std::make_shared<UITextField>(CGRectMake(74, kBarHeight + 12, width - 84, 30));
    nameField_->setBorderStyle(UITextBorderStyle::RoundedRect);
    nameField_->setFont(UIFont::systemFontOfSize(14));
    nameField_->setText(name_);
    nameField_->setClearButtonMode(UITextFieldViewMode::WhileEditing);
    nameField_->returnKeyType = UIReturnKeyType::Done;
    nameField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    nameField_->setDelegate(weak);
    root->addSubview(nameField_);
    // Each edit of the name leads to nameChanged, which keeps the Save button in step with the
    // text.
    NotificationCenter::defaultCenter().addObserver(
        sharedFromThis(), UITextFieldTextDidChangeNotification, nameField_.get(), [weak](const Notification&) {
            if (auto self = weak.lock()) self->nameChanged();
        });

    folderLabel_ = std::make_shared<UILabel>(CGRectMake(10, kBarHeight + 48, width - 20, 36));
    folderLabel_->setFont(UIFont::systemFontOfSize(12));
    folderLabel_->setTextColor(UIColor::colorWithWhite(0.3f, 1));
    folderLabel_->setNumberOfLines(2);
    folderLabel_->setBackgroundColor(nullptr);
    folderLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(folderLabel_);

    // The table begins at 44 + 88 = 132 and takes the rest of the height, 348 points in a view 480
    // high.
    const float top = kBarHeight + 88;
    table_ = std::make_shared<UITableView>(CGRectMake(0, top, width, height - top));
    table_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table_->setClipsToBounds(true);
    table_->setDataSource(weak);
    table_->setDelegate(weak);
    root->addSubview(table_);
    // Comes last because it fills the folder label and the table, which must exist by now.
    showFolder(folder_);
}

void SaveFilePanel::viewDidAppear(bool) {
    if (nameField_) nameField_->becomeFirstResponder();
}

void SaveFilePanel::showFolder(const std::filesystem::path& folder) {
    folder_ = folder;
    subfolders_.clear();
    std::error_code failure;
    // The error_code forms keep an unreadable folder from throwing: the loop ends and the panel
    // shows what was read so far, perhaps nothing. The increment is checked too, as reading can
    // fail part of the way.
    for (std::filesystem::directory_iterator it(folder_, failure), end; !failure && it != end; it.increment(failure)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        // Names starting with a dot are left out. is_directory follows links, so a link to a
        // folder is listed, while an entry that cannot be examined is skipped.
        if (!name.starts_with(".") && it->is_directory(ignored)) subfolders_.push_back(it->path());
    }
    // The iterator promises no order. Rows find their folder by position in this vector, so it is
    // sorted before the table is reloaded.
    std::sort(subfolders_.begin(), subfolders_.end());
    if (folderLabel_) folderLabel_->setText("In the folder " + folder_.string());
    if (table_) {
        table_->reloadData();
        // The scroll position belonged to the previous folder's list; the new one starts at its
        // top.
        table_->setContentOffset(CGPointZero);
    }
}

void SaveFilePanel::nameChanged() {
    if (saveItem_) saveItem_->setEnabled(!nameField_->text().empty());
}

int64_t SaveFilePanel::numberOfRowsInSection(UITableView&, int64_t) {
    // The row for going up, when there is one, comes before the subfolders, so four subfolders
    // make five rows.
    return int64_t(subfolders_.size()) + (hasParent() ? 1 : 0);
}

std::shared_ptr<UITableViewCell> SaveFilePanel::cellForRowAtIndexPath(UITableView& table, IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier("folder");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "folder");
    const bool parent = hasParent() && path.row() == 0;
    // With a parent row, row 3 is subfolders_[2]. On the parent row itself the subtraction gives
    // -1, which wraps to a huge number; the index is therefore used only when parent is false.
    const size_t index = size_t(path.row() - (hasParent() ? 1 : 0));
    cell->textLabel()->setText(parent ? "\xE2\x80\xB9 " + folder_.parent_path().filename().string() + " (up)"
                                      : subfolders_[index].filename().string());
    // Set on both branches, as the text is, because a reused cell still carries the look of its
    // former row.
    cell->setAccessoryType(parent ? UITableViewCellAccessoryType::None : UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void SaveFilePanel::didSelectRowAtIndexPath(UITableView&, IndexPath path) {
    const bool parent = hasParent() && path.row() == 0;
    const size_t index = size_t(path.row() - (hasParent() ? 1 : 0));
    // parent is tested first because its index has wrapped and would fail the range check.
    if (!parent && index >= subfolders_.size()) return;
    // Taken as a copy, which the queued block carries with it: showFolder clears subfolders_, so a
    // reference into the list could not be relied on.
    const std::filesystem::path next = parent ? folder_.parent_path() : subfolders_[index];
    // Opened from the run loop: the table is inside its touch handling now.
    std::weak_ptr<SaveFilePanel> weak = std::static_pointer_cast<SaveFilePanel>(sharedFromThis());
    DispatchQueue::main()->async([weak, next] {
        if (auto self = weak.lock()) self->showFolder(next);
    });
}

bool SaveFilePanel::textFieldShouldReturn(UITextField&) {
    // Return obeys the same enabled state as the Save button, so it does nothing while the name is
    // empty.
    if (saveItem_ && saveItem_->isEnabled()) save();
    return false;
}

void SaveFilePanel::save() {
    if (finished_ || !nameField_) return;
    // A name is one file's name: "/" would reach into other folders.
    std::string name = nameField_->text();
    // "maps/north.png" becomes "maps-north.png" and stays in the folder shown. Each slash is
    // replaced by one character, so the name cannot become empty here.
    std::replace(name.begin(), name.end(), '/', '-');
    if (name.empty()) return;
    const std::filesystem::path target = folder_ / name;
    // A place that cannot take the file is said at once, and the panel stays for another choice.
    if (const auto refusal = saveRefusal(target)) {
        // The alert gets an empty delegate, so its OK button does not reach
        // alertViewClickedButtonAtIndex, which is meant for the replace question.
        std::make_shared<UIAlertView>(refusal->title, refusal->message, std::weak_ptr<UIAlertViewDelegate>(), "OK")->show();
        return;
    }
    std::error_code ignored;
    if (std::filesystem::exists(target, ignored)) {
        // The answer comes in a later call, so the path asked about is kept here. The user is then
        // asked about, and replaces, the same file whatever the field says by that time.
        replacing_ = target;
        auto alert = std::make_shared<UIAlertView>("\"" + name + "\" already exists.", "Do you want to replace it?",
                                                   std::static_pointer_cast<SaveFilePanel>(sharedFromThis()), "Cancel",
                                                   std::vector<std::string>{"Replace"});
        // Return keeps the file: replacing it takes a deliberate press.
        alert->setDefaultButtonIndex(alert->cancelButtonIndex());
        alert->show();
        return;
    }
    finish(target);
}

void SaveFilePanel::alertViewClickedButtonAtIndex(UIAlertView&, int buttonIndex) {
    // Button 1 is Replace, the one added after Cancel. Any other answer leaves the panel open with
    // its name and folder.
    if (buttonIndex == 1 && !replacing_.empty()) finish(replacing_);
    // Forgotten after either answer, so the path cannot serve for a later question.
    replacing_.clear();
}

void SaveFilePanel::cancel() { finish(std::nullopt); }

void SaveFilePanel::finish(std::optional<std::filesystem::path> path) {
    // Save, Cancel and the replace answer all end here; the first one wins, so the completion is
    // called at most once.
    if (finished_) return;
    finished_ = true;
    if (nameField_) nameField_->resignFirstResponder();
    // A strong reference on purpose: dismissing may drop the last other owner, and the block below
    // still needs the panel for its completion.
    auto self = std::static_pointer_cast<SaveFilePanel>(sharedFromThis());
    dismissModalViewControllerAnimated(true);
    // Told once the panel is on its way out, so what follows (an alert) shows over the screen below.
    DispatchQueue::main()->async([self, path] {
        // Moved into a local, so the function and what it captured are released when the block is
        // done, not when the panel goes. An empty completion is skipped.
        if (auto completion = std::move(self->completion_)) completion(path);
    });
}

}  // namespace mv
