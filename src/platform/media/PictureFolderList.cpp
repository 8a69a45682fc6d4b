/*
 * Shows one folder at a time as a table for choosing a picture. showFolder reads the folder into
 * entries_, folders first and pictures after, with folderCount_ marking the boundary; the table
 * methods turn row numbers into entries by that layout. Tapping a folder runs showFolder again,
 * tapping a picture calls pictureChosen.
 */
#include "platform/media/PictureFolderList.h"

#include "platform/graphics/Font.h"
#include "platform/media/PhotoAlbum.h"
#include "platform/ui/scroll/TableViewCell.h"

#include <algorithm>
#include <system_error>

namespace mv {

namespace fs = std::filesystem;

namespace {

const char* const kParentFolderTitle = "Parent Folder";

// Names sort as people read them: case aside.
bool byName(const fs::path& a, const fs::path& b) {
    std::string x = a.filename().string(), y = b.filename().string();
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    // Names equal but for case fall back to the exact bytes, so "A.png" comes before "a.png" and
    // the order is the same each time.
    return lower(x) != lower(y) ? lower(x) < lower(y) : x < y;
}

}  // namespace

std::shared_ptr<PictureFolderList> PictureFolderList::create(CGRect frame) {
    std::shared_ptr<PictureFolderList> list(new PictureFolderList);
    list->table_ = std::make_shared<UITableView>(frame, UITableViewStyle::Plain);
    list->table_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Scrolled rows pass under the picker's bar, not over it.
    list->table_->setClipsToBounds(true);
    list->table_->setDataSource(list);
    list->table_->setDelegate(list);
    return list;
}

void PictureFolderList::showFolder(const fs::path& folder) {
    folder_ = folder.lexically_normal();
    // A trailing slash leaves an empty file name, and parent_path would then only strip the slash
    // instead of going up. "/home/a/" becomes "/home/a" here, while the root has no relative path
    // and stays as it is.
    if (folder_.has_relative_path() && folder_.filename().empty()) folder_ = folder_.parent_path();
    std::vector<fs::path> folders, pictures;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.filename().string().starts_with('.')) continue;
        // Kept apart from ec, which steers the loop, so an entry whose type cannot be read is just
        // left out.
        std::error_code kind;
        if (it->is_directory(kind)) folders.push_back(path);
        else if (it->is_regular_file(kind) && isPictureFile(path)) pictures.push_back(path);
    }
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(pictures.begin(), pictures.end(), byName);
    folderCount_ = folders.size();
    entries_ = std::move(folders);
    entries_.insert(entries_.end(), pictures.begin(), pictures.end());
    table_->reloadData();
    table_->setContentOffset(CGPointZero);
    if (folderShown) folderShown(folder_);
}

int64_t PictureFolderList::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(entries_.size()) + (hasParent() ? 1 : 0);
}

std::shared_ptr<UITableViewCell> PictureFolderList::cellForRowAtIndexPath(UITableView& table, IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier("entry");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "entry");
    // With a parent row, entries start at row 1. Given two folders and three pictures, row 0 is
    // the parent, rows 1 and 2 are folders, and row 3 gives index 2, the first picture.
    // didSelectRowAtIndexPath must use the same mapping.
    const size_t first = hasParent() ? 1 : 0, row = size_t(path.row());
    const bool parent = row < first, folder = parent || row - first < folderCount_;
    cell->textLabel()->setText(parent ? kParentFolderTitle : entries_[row - first].filename().string());
    cell->textLabel()->setFont(folder ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17));
    cell->setAccessoryType(folder && !parent ? UITableViewCellAccessoryType::DisclosureIndicator
                                             : UITableViewCellAccessoryType::None);
    return cell;
}

void PictureFolderList::didSelectRowAtIndexPath(UITableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    const size_t first = hasParent() ? 1 : 0, row = size_t(path.row());
    if (row < first) return showFolder(folder_.parent_path());
    if (row - first >= entries_.size()) return;
    // A copy, because showFolder replaces entries_ and a reference into it would dangle.
    const fs::path entry = entries_[row - first];
    if (row - first < folderCount_) showFolder(entry);
    else if (pictureChosen) pictureChosen(entry);
}

}  // namespace mv
