#include "app/UnsavedChangeNotices.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/alerts/AlertView.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace mv {

namespace {

enum class Kind { DiskFull, NotWritable, Other };

Kind kindOf(int errnum) {
    switch (errnum) {
    case ENOSPC:
    case EDQUOT: return Kind::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM: return Kind::NotWritable;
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

void show(const UnsavedChangeWords& words) {
    auto alert = std::make_shared<UIAlertView>(words.title, words.message, std::weak_ptr<UIAlertViewDelegate>{}, "OK");
    alert->show();
}

// The causes said, each with the changes it held: those still unsaved (key and subject) and
// the subjects saved since. Main thread.
struct Said {
    std::map<std::string, std::string> unsaved;
    std::vector<std::string> savedAgain;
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
    if (const auto known = said().find(cause); known != said().end()) {
        known->second.unsaved.insert_or_assign(key, failure->second.subject);
        return;
    }
    Said& held = said()[cause];
    std::vector<UnsavedChange> changes;
    for (const auto& [other, change] : current) {
        if (unsavedChangeCause(change) != cause) continue;
        changes.push_back(change);
        held.unsaved.insert_or_assign(other, change.subject);
    }
    show(notSavedWords(changes));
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
    case Kind::NotWritable: return "not writable: " + folderOf(change);
    case Kind::Other: break;
    }
    return std::string("failed: ") + std::strerror(change.error);
}

UnsavedChangeWords notSavedWords(const std::vector<UnsavedChange>& changes) {
    std::vector<std::string> subjects;
    for (const auto& change : changes) subjects.push_back(change.subject);
    const UnsavedChange& first = changes.front();
    std::string why, until;
    switch (kindOf(first.error)) {
    case Kind::DiskFull:
        why = "the disk is full";
        until = "as soon as there is room: free some space on the disk";
        break;
    case Kind::NotWritable:
        why = "the folder \"" + folderOf(first) + "\" cannot be written (" + std::strerror(first.error) + ")";
        until = "as soon as the folder can be written again";
        break;
    case Kind::Other:
        why = "the disk answered \"" + std::string(std::strerror(first.error)) + "\"";
        until = "as soon as the disk takes them";
        break;
    }
    return {"Not Saved", listed(subjects) + " could not be saved: " + why +
                             ". Your changes are kept while the program stays open and saved by themselves " + until +
                             ". Quitting before then loses them."};
}

UnsavedChangeWords savedAgainWords(const std::vector<std::string>& subjects) {
    return {"Saved Again", listed(subjects) + (subjects.size() == 1 ? " is" : " are") + " saved now."};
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
