#pragma once
// Where a file the program writes goes. The desktop's save dialog (the file-chooser portal)
// where it runs, else the program's own: a screen with the file's name, the folder it goes into
// and that folder's sub-folders (its parent first) to move between. "Save" takes the name in the
// folder shown, asking before it replaces a file (Return there keeps the file) and saying why
// when the place cannot take one (SaveTarget.h); Return in the name saves as "Save" does.
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/scroll/TableView.h"
#include "platform/ui/text/TextField.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class DesktopFileChooser;

// The chosen path, or nothing when the user cancelled.
using SaveLocationCompletion = std::function<void(const std::optional<std::filesystem::path>&)>;

// Asks where to save under `title`, starting in `folder` with `name`: the portal's dialog, else
// the panel below over the key window's front screen. The completion runs once, from the run loop.
void chooseSaveLocation(const std::string& title, const std::filesystem::path& folder, const std::string& name,
                        SaveLocationCompletion completion);

class SaveFilePanel : public UIViewController,
                      public UITableViewDataSource,
                      public UITableViewDelegate,
                      public UITextFieldDelegate,
                      public UIAlertViewDelegate {
public:
    static std::shared_ptr<SaveFilePanel> create(std::string title, std::filesystem::path folder, std::string name,
                                                 SaveLocationCompletion completion);

    const std::filesystem::path& folder() const { return folder_; }
    // The folder's sub-folders, by name, as the rows after the parent's show them.
    const std::vector<std::filesystem::path>& subfolders() const { return subfolders_; }
    const std::shared_ptr<UITextField>& nameField() const { return nameField_; }
    const std::shared_ptr<UITableView>& folderTable() const { return table_; }
    void showFolder(const std::filesystem::path& folder);
    // What the bar's buttons do.
    void save();
    void cancel();

    void loadView() override;
    void viewDidAppear(bool animated) override;

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, IndexPath path) override;
    void didSelectRowAtIndexPath(UITableView& table, IndexPath path) override;
    bool textFieldShouldReturn(UITextField& field) override;
    void alertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) override;

private:
    SaveFilePanel(std::string title, std::filesystem::path folder, std::string name, SaveLocationCompletion completion);
    bool hasParent() const { return folder_.has_parent_path() && folder_ != folder_.root_path(); }
    void nameChanged();
    void finish(std::optional<std::filesystem::path> path);

    std::string name_;
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> subfolders_;
    SaveLocationCompletion completion_;
    std::shared_ptr<UINavigationBar> bar_;
    std::shared_ptr<UIBarButtonItem> saveItem_;
    std::shared_ptr<UITextField> nameField_;
    std::shared_ptr<UILabel> folderLabel_;
    std::shared_ptr<UITableView> table_;
    std::filesystem::path replacing_;  // the file a "Replace" alert asks about
    bool finished_ = false;
};

}  // namespace mv
