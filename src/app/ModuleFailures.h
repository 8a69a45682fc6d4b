#pragma once
// A part of the program whose module cannot be opened (web pages, sound and camera, PDF pages,
// printing, the location, saved passwords): the user's data is saved first, as the part may have
// been wanted in the middle of a change, and the window says which part is missing; the program
// goes on without it.

namespace mv {

void watchModuleFailures();

}  // namespace mv
