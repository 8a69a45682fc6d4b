#pragma once
// The user's data that could not be written, said in the window: one alert for each cause (the
// disk full, a folder that cannot be written, another failure of the disk) naming what is not
// saved and what becomes of it, however many saves fail for it, and one more when everything it
// held is saved again.
#include "platform/foundation/UnsavedChanges.h"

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

}  // namespace mv
