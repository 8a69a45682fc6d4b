#include "app/UnsavedChangeNotices.h"

#include "app/LastingNotices.h"
#include "app/OKAlert.h"
#include "platform/foundation/Log.h"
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

enum class Kind { DiskFull, NotWritable, HeldUntilRestart, NoAnswer, Other };

Kind kindOf(const UnsavedChange& change) {
    if (change.heldUntilRestart) return Kind::HeldUntilRestart;
    switch (change.error) {
    case ENOSPC:
    case EDQUOT: return Kind::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:   // a folder that could not be made
    case ENOTDIR: return Kind::NotWritable;
    case ETIMEDOUT: return Kind::NoAnswer;       // a flush given up on as the program ended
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

// The list as it stands inside a sentence.
std::string lowercased(std::string text) {
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::shared_ptr<UIAlertView> show(const UnsavedChangeWords& words) { return showAlert(words.title, words.message); }

// Every change of the user's not saved now.
std::vector<UnsavedChange> unsavedNow() {
    std::vector<UnsavedChange> changes;
    for (const auto& [key, change] : UnsavedChanges::current())
        if (change.by == ChangeBy::User) changes.push_back(change);
    return changes;
}

// The causes said of the home this run.
std::set<std::string>& homeConditionsSaid() {
    static auto* said = new std::set<std::string>;
    return *said;
}

std::vector<std::string> subjectsOf(const std::vector<UnsavedChange>& changes) {
    std::vector<std::string> subjects;
    for (const auto& change : changes) subjects.push_back(change.subject);
    return subjects;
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

std::string noticeKey(const std::string& cause) { return "unsaved:" + cause; }

// The changes of a cause not saved now.
std::vector<UnsavedChange> changesOf(const std::string& cause) {
    std::vector<UnsavedChange> changes = unsavedNow();
    std::erase_if(changes, [&](const UnsavedChange& change) { return unsavedChangeCause(change) != cause; });
    return changes;
}

// The bar's line for a cause, with the alert's words a tap away, and the alert's words while it
// is up; the line goes once nothing of the cause is left unsaved.
void showInWindow(const std::string& cause) {
    const auto changes = changesOf(cause);
    if (changes.empty()) return LastingNotices::remove(noticeKey(cause));
    const UnsavedChangeWords words = notSavedWords(changes);
    LastingNotices::put({noticeKey(cause), notSavedLine(changes), words.title, words.message});
    if (auto alert = said()[cause].alert.lock(); alert && alert->isVisible()) alert->setMessage(words.message);
}

// A cause left with nothing unsaved is over: said so when anything of it was saved.
void endIfOver(std::map<std::string, Said>::iterator it) {
    if (!it->second.unsaved.empty()) return showInWindow(it->first);
    if (!it->second.savedAgain.empty()) show(savedAgainWords(it->second.savedAgain));
    LastingNotices::remove(noticeKey(it->first));
    said().erase(it);
}

// The question asked before a quit would lose changes; its answer quits or keeps the program.
class QuitQuestion : public UIAlertViewDelegate {
public:
    std::function<void()> quit;
    std::weak_ptr<UIAlertView> alert;
    void alertViewClickedButtonAtIndex(UIAlertView& view, int index) override {
        if (index != view.cancelButtonIndex() && quit) quit();
    }
};

std::shared_ptr<QuitQuestion>& quitQuestion() {
    static auto* question = new std::shared_ptr<QuitQuestion>(std::make_shared<QuitQuestion>());
    return *question;
}

// The question while it is up names what is unsaved now; once everything is saved, nothing is
// lost by the quit it was asked for, which goes ahead.
void keepQuitQuestionCurrent() {
    const auto& question = quitQuestion();
    const auto up = question->alert.lock();
    if (!up || !up->isVisible()) return;
    const auto changes = unsavedNow();
    if (changes.empty()) {
        up->dismissWithClickedButtonIndex(up->firstOtherButtonIndex(), false);
        if (question->quit) question->quit();
        return;
    }
    up->setMessage(quitQuestionWords(changes).message);
}

// A change that fails anew is said: in the alert of its cause while that is up, else in a new
// one; one that fails again as it was (a retry) only stays in the bar.
void failed(const std::string& key) {
    const auto current = UnsavedChanges::current();
    const auto failure = current.find(key);
    if (failure == current.end()) return;
    const std::string cause = unsavedChangeCause(failure->second);
    if (failure->second.by == ChangeBy::Program) {
        if (homeConditionsSaid().insert(cause).second) show(homeConditionWords(failure->second));
        return;
    }
    // Failing now for another cause: the old one may be over.
    for (auto it = said().begin(); it != said().end();) {
        auto next = std::next(it);
        if (it->first != cause && it->second.unsaved.erase(key) > 0) endIfOver(it);
        it = next;
    }
    Said& held = said()[cause];
    const bool isNew = !held.unsaved.contains(key);
    for (const auto& [other, change] : current)
        if (change.by == ChangeBy::User && unsavedChangeCause(change) == cause)
            held.unsaved.insert_or_assign(other, change.subject);
    const auto alert = held.alert.lock();
    // The question before a quit names it already: an alert over it would take its buttons.
    if (isNew && !(alert && alert->isVisible()) && !isAskingBeforeQuitting())
        held.alert = show(notSavedWords(changesOf(cause)));
    showInWindow(cause);
    keepQuitQuestionCurrent();
}

// Saved (`written` names it as it was written, when its store said), or dropped by its store.
void settled(const std::string& key, bool saved, const std::string& written) {
    for (auto it = said().begin(); it != said().end();) {
        auto next = std::next(it);
        const auto found = it->second.unsaved.find(key);
        if (found != it->second.unsaved.end()) {
            if (saved) it->second.savedAgain.push_back(written.empty() ? found->second : written);
            it->second.unsaved.erase(found);
            endIfOver(it);
        }
        it = next;
    }
    keepQuitQuestionCurrent();
}

}  // namespace

std::string unsavedChangeCause(const UnsavedChange& change) {
    switch (kindOf(change)) {
    case Kind::DiskFull: return "full";
    case Kind::NotWritable: return "not writable";
    case Kind::HeldUntilRestart: return "not written until the program starts again";
    case Kind::NoAnswer: return "no answer";
    case Kind::Other: break;
    }
    return std::string("failed: ") + std::strerror(change.error);
}

UnsavedChangeWords notSavedWords(const std::vector<UnsavedChange>& changes) {
    std::vector<std::string> folders;
    for (const auto& change : changes)
        if (std::ranges::find(folders, "\"" + folderOf(change) + "\"") == folders.end())
            folders.push_back("\"" + folderOf(change) + "\"");
    const int error = shownErrno(changes.front());
    const std::string subjects = listed(named(subjectsOf(changes)));
    std::string why, until;
    switch (kindOf(changes.front())) {
    case Kind::HeldUntilRestart:
        return {"Not Saved", subjects + " could not be saved: the folder " + folders.front() +
                                        " could not be read when the program started (" + std::strerror(error) +
                                        "), and nothing is written to it until the program starts again. Your changes "
                                        "are kept while the program stays open. Quitting loses them."};
    case Kind::DiskFull:
        why = "the disk is full";
        until = "as soon as there is room: free some space on the disk";
        break;
    case Kind::NotWritable:
        why = (folders.size() == 1 ? "the folder " : "the folders ") + listed(folders) + " cannot be written (" +
              std::strerror(error) + ")";
        until = folders.size() == 1 ? "as soon as the folder can be written again" : "as soon as the folders can be written again";
        break;
    case Kind::NoAnswer:
        why = "the disk does not answer";
        until = "as soon as the disk answers again";
        break;
    case Kind::Other:
        why = "the disk answered \"" + std::string(std::strerror(error)) + "\"";
        until = "as soon as the disk takes them";
        break;
    }
    return {"Not Saved", subjects + " could not be saved: " + why +
                             ". Your changes are kept while the program stays open and saved by themselves " + until +
                             ". Quitting before then loses them."};
}

UnsavedChangeWords savedAgainWords(const std::vector<std::string>& subjects) {
    const std::string list = lowercased(listed(named(subjects)));
    return {"Saved Again", "Saved now, as it stands in the window: " + list + "."};
}

std::string notSavedLine(const std::vector<UnsavedChange>& changes) {
    std::string why;
    switch (kindOf(changes.front())) {
    case Kind::DiskFull: why = "the disk is full"; break;
    case Kind::NotWritable: why = "the folder cannot be written"; break;
    case Kind::HeldUntilRestart: why = "the folder could not be read at the start"; break;
    case Kind::NoAnswer: why = "the disk does not answer"; break;
    case Kind::Other: why = "the disk failed"; break;
    }
    const std::string start = "Not saved, " + why + ": ";
    // Every subject named while the line stays within the bar's lines; those past it counted.
    const std::vector<std::string> subjects = named(subjectsOf(changes));
    std::string line;
    for (size_t shown = subjects.size(); shown > 0; --shown) {
        std::vector<std::string> listing(subjects.begin(), subjects.begin() + long(shown));
        if (shown < subjects.size()) listing.push_back(std::to_string(subjects.size() - shown) + " more");
        line = start + lowercased(listed(listing));
        if (line.size() <= kLongestBarLine) break;
    }
    return line;
}

UnsavedChangeWords homeConditionWords(const UnsavedChange& change) {
    const std::string folder = "\"" + folderOf(change) + "\"";
    switch (kindOf(change)) {
    case Kind::DiskFull:
        return {"The Disk Is Full", "Nothing can be saved in " + folder +
                                        " until there is room: free some space on the disk. Each change of yours that is not "
                                        "saved is said, and kept while the program stays open."};
    case Kind::NotWritable:
        return {"The Folder Cannot Be Written", "Nothing can be saved in " + folder + " (" + std::strerror(change.error) +
                                                    "). Each change of yours that is not saved is said, and kept while the "
                                                    "program stays open."};
    case Kind::NoAnswer:
        return {"The Disk Does Not Answer", "Nothing can be saved in " + folder +
                                                " while the disk does not answer. Each change of yours that is not saved is "
                                                "said, and kept while the program stays open."};
    case Kind::HeldUntilRestart:
    case Kind::Other: break;
    }
    return {"The Disk Fails", "The disk answers \"" + std::string(std::strerror(change.error)) + "\" for " + folder +
                                  ". Each change of yours that is not saved is said, and kept while the program stays open."};
}

UnsavedChangeWords quitQuestionWords(const std::vector<UnsavedChange>& changes) {
    return {"Quit Without Saving?", listed(named(subjectsOf(changes))) + " could not be saved. Quitting now loses the changes."};
}

bool askBeforeQuitting(std::function<void()> quitAnyway) {
    const auto changes = unsavedNow();
    if (changes.empty()) return true;
    auto& question = quitQuestion();
    question->quit = std::move(quitAnyway);
    if (auto up = question->alert.lock(); up && up->isVisible()) return false;
    const UnsavedChangeWords words = quitQuestionWords(changes);
    auto alert = std::make_shared<UIAlertView>(words.title, words.message, question, "Keep Open",
                                               std::vector<std::string>{"Quit Anyway"});
    question->alert = alert;
    alert->show();
    return false;
}

bool isAskingBeforeQuitting() {
    const auto up = quitQuestion()->alert.lock();
    return up && up->isVisible();
}

void watchUnsavedChanges() {
    // A launch starts with nothing said.
    for (const auto& [cause, held] : said()) LastingNotices::remove(noticeKey(cause));
    said().clear();
    homeConditionsSaid().clear();
    static const auto owner = std::make_shared<int>();
    NotificationCenter::defaultCenter().removeObserver(owner.get());
    NotificationCenter::defaultCenter().addObserver(owner, kUnsavedChangesDidChangeNotification, nullptr,
                                                    [](const Notification& note) {
        const auto key = note.userInfo.find("key");
        const auto what = note.userInfo.find("state");
        if (key == note.userInfo.end() || what == note.userInfo.end()) return;
        const std::string state = what->second.toString();
        const auto subject = note.userInfo.find("subject");
        if (state == "failed") failed(key->second.toString());
        else settled(key->second.toString(), state == "saved", subject != note.userInfo.end() ? subject->second.toString() : "");
    });
}

}  // namespace mv
