#include "app/UnsavedChangeNotices.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/alerts/AlertView.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace mv {

namespace {

enum class Kind { DiskFull, NotWritable, Other };

Kind kindOf(int errnum) {
    switch (errnum) {
    case ENOSPC:
    case EDQUOT: return Kind::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:   // a folder that could not be made
    case ENOTDIR: return Kind::NotWritable;
    default: return Kind::Other;
    }
}

std::string folderOf(const UnsavedChange& change) { return change.path.parent_path().string(); }

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& subjects) {
    std::string text;
    for (size_t i = 0; i < subjects.size(); ++i)
        text += (i == 0 ? "" : i + 1 == subjects.size() ? " and " : ", ") + subjects[i];
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The subjects to name: more than two palettes are counted rather than named (a new user's
// first save holds ten), in the place of the first.
std::vector<std::string> named(const std::vector<std::string>& subjects) {
    const auto isPalette = [](const std::string& subject) { return subject.starts_with("the palette \""); };
    const auto palettes = std::ranges::count_if(subjects, isPalette);
    if (palettes <= 2) return subjects;
    std::vector<std::string> names;
    bool counted = false;
    for (const auto& subject : subjects) {
        if (!isPalette(subject)) names.push_back(subject);
        else if (!std::exchange(counted, true)) names.push_back(std::to_string(palettes) + " palettes");
    }
    return names;
}

std::shared_ptr<UIAlertView> show(const UnsavedChangeWords& words) {
    auto alert = std::make_shared<UIAlertView>(words.title, words.message, std::weak_ptr<UIAlertViewDelegate>{}, "OK");
    alert->show();
    return alert;
}

// The causes said, each with the changes it held: those still unsaved (key and subject) and
// the subjects saved since. Main thread.
struct Said {
    std::map<std::string, std::string> unsaved;
    std::vector<std::string> savedAgain;
    std::weak_ptr<UIAlertView> alert;  // while it is up, it names every change of its cause
};
std::map<std::string, Said>& said() {
    static auto* causes = new std::map<std::string, Said>;
    return *causes;
}

void failed(const std::string& key) {
    const auto current = UnsavedChanges::current();
    const auto failure = current.find(key);
    if (failure == current.end()) return;
    const std::string cause = unsavedChangeCause(failure->second);
    for (auto& [other, held] : said())
        if (other != cause) held.unsaved.erase(key);  // failing now for another cause
    const bool known = said().contains(cause);
    Said& held = said()[cause];
    std::vector<UnsavedChange> changes;
    for (const auto& [other, change] : current) {
        if (unsavedChangeCause(change) != cause) continue;
        changes.push_back(change);
        held.unsaved.insert_or_assign(other, change.subject);
    }
    if (!known) held.alert = show(notSavedWords(changes));
    else if (auto alert = held.alert.lock(); alert && alert->isVisible()) alert->setMessage(notSavedWords(changes).message);
}

// Saved, or dropped by its store: a cause left with nothing unsaved is over, and said so when
// anything of it was saved.
void settled(const std::string& key, bool saved) {
    for (auto it = said().begin(); it != said().end();) {
        Said& held = it->second;
        const auto found = held.unsaved.find(key);
        if (found == held.unsaved.end()) {
            ++it;
            continue;
        }
        if (saved) held.savedAgain.push_back(found->second);
        held.unsaved.erase(found);
        if (!held.unsaved.empty()) {
            ++it;
            continue;
        }
        if (!held.savedAgain.empty()) show(savedAgainWords(held.savedAgain));
        it = said().erase(it);
    }
}

}  // namespace

std::string unsavedChangeCause(const UnsavedChange& change) {
    switch (kindOf(change.error)) {
    case Kind::DiskFull: return "full";
    case Kind::NotWritable: return "not writable";
    case Kind::Other: break;
    }
    return std::string("failed: ") + std::strerror(change.error);
}

UnsavedChangeWords notSavedWords(const std::vector<UnsavedChange>& changes) {
    std::vector<std::string> subjects, folders;
    for (const auto& change : changes) {
        subjects.push_back(change.subject);
        if (std::ranges::find(folders, "\"" + folderOf(change) + "\"") == folders.end())
            folders.push_back("\"" + folderOf(change) + "\"");
    }
    const UnsavedChange& first = changes.front();
    std::string why, until;
    switch (kindOf(first.error)) {
    case Kind::DiskFull:
        why = "the disk is full";
        until = "as soon as there is room: free some space on the disk";
        break;
    case Kind::NotWritable:
        why = (folders.size() == 1 ? "the folder " : "the folders ") + listed(folders) + " cannot be written (" +
              std::strerror(first.error) + ")";
        until = folders.size() == 1 ? "as soon as the folder can be written again" : "as soon as the folders can be written again";
        break;
    case Kind::Other:
        why = "the disk answered \"" + std::string(std::strerror(first.error)) + "\"";
        until = "as soon as the disk takes them";
        break;
    }
    return {"Not Saved", listed(named(subjects)) + " could not be saved: " + why +
                             ". Your changes are kept while the program stays open and saved by themselves " + until +
                             ". Quitting before then loses them."};
}

UnsavedChangeWords savedAgainWords(const std::vector<std::string>& subjects) {
    std::string list = listed(named(subjects));
    if (!list.empty()) list[0] = char(std::tolower(static_cast<unsigned char>(list[0])));
    return {"Saved Again", "Saved now, as it stands in the window: " + list + "."};
}

void watchUnsavedChanges() {
    static const auto owner = std::make_shared<int>();
    NotificationCenter::defaultCenter().removeObserver(owner.get());
    NotificationCenter::defaultCenter().addObserver(owner, kUnsavedChangesDidChangeNotification, nullptr,
                                                    [](const Notification& note) {
        const auto key = note.userInfo.find("key");
        const auto what = note.userInfo.find("state");
        if (key == note.userInfo.end() || what == note.userInfo.end()) return;
        const std::string state = what->second.toString();
        if (state == "failed") failed(key->second.toString());
        else settled(key->second.toString(), state == "saved");
    });
}

}  // namespace mv
