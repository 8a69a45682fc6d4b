#pragma once
// The picker's own file chooser, for a desktop without the portal's: one folder as a table, its
// parent folder first, then its folders and its pictures by name (hidden files left out). A tap
// on a folder opens it; a tap on a picture chooses it.
#include "platform/ui/scroll/TableView.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace mv {

class PictureFolderList : public UITableViewDataSource,
                          public UITableViewDelegate,
                          public std::enable_shared_from_this<PictureFolderList> {
public:
    static std::shared_ptr<PictureFolderList> create(CGRect frame);

    const std::shared_ptr<UITableView>& tableView() const { return table_; }
    const std::filesystem::path& folder() const { return folder_; }
    // Reads the folder and shows it from the top.
    void showFolder(const std::filesystem::path& folder);
    // The rows after the parent's: the folder's folders, then its pictures.
    const std::vector<std::filesystem::path>& entries() const { return entries_; }

    std::function<void(const std::filesystem::path&)> pictureChosen;
    std::function<void(const std::filesystem::path&)> folderShown;

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, IndexPath path) override;
    void didSelectRowAtIndexPath(UITableView& table, IndexPath path) override;

private:
    PictureFolderList() = default;
    bool hasParent() const { return folder_.has_parent_path() && folder_ != folder_.root_path(); }

    std::shared_ptr<UITableView> table_;
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> entries_;
    size_t folderCount_ = 0;
};

}  // namespace mv
