#pragma once
// The user's data that could not be written, said in the window: an alert for each cause (the
// disk full, a folder that cannot be written, another failure of the disk) naming what is not
// saved and what becomes of it, updated while it is up and raised again by a change that fails
// anew once it was dismissed; a line in the window's bar of lasting notices for each cause while
// anything of it is unsaved (its tap shows the alert's words); and one alert more when everything
// it held is saved again.
#include "platform/foundation/UnsavedChanges.h"

#include <functional>
#include <string>
#include <vector>

namespace mv {

void watchUnsavedChanges();

// What the window says, for the tests of its words.
struct UnsavedChangeWords {
    std::string title, message;
};
// Which cause a failed write belongs to: every full disk is one, a folder that cannot be written
// is one for each folder.
std::string unsavedChangeCause(const UnsavedChange& change);
UnsavedChangeWords notSavedWords(const std::vector<UnsavedChange>& changes);
UnsavedChangeWords savedAgainWords(const std::vector<std::string>& subjects);
// The bar's line for the changes of one cause: each subject named while the line stays within
// kLongestBarLine characters (the bar's lines at the window's width), the rest counted ("and 2
// more").
std::string notSavedLine(const std::vector<UnsavedChange>& changes);
inline constexpr size_t kLongestBarLine = 170;
UnsavedChangeWords quitQuestionWords(const std::vector<UnsavedChange>& changes);

// A home that cannot take what the program makes itself (UnsavedChange::by), said once for each
// cause: the program's own defaults are no change of the user's, and neither the bar nor a quit
// names them.
UnsavedChangeWords homeConditionWords(const UnsavedChange& change);

// A quit the user asked for, with changes still unsaved after the last try: asks whether to quit
// anyway (which runs `quitAnyway`) or keep the program open, and answers false; true when
// nothing is unsaved. Asks once while the question is up; the question names what is unsaved as
// it changes, and once everything is saved it goes and the quit goes ahead.
bool askBeforeQuitting(std::function<void()> quitAnyway);
// Whether that question is up.
bool isAskingBeforeQuitting();

}  // namespace mv
