/*
 * Answers a module's failure to open on the main thread: the palettes are synced, then the
 * settings written, and only then does an alert name the missing part. On the main thread all this
 * is done before the handler returns. A failure met on another thread is queued, so there the
 * handler returns first.
 */
#include "app/ModuleFailures.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Module.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/alerts/AlertView.h"

#include <map>
#include <string>

namespace mv {

namespace {

// What the user misses without the module.
std::string partName(const std::string& module) {
    static const std::map<std::string, std::string> names = {
        {"web", "Web pages"},       {"media", "Sound and camera"}, {"pdf", "PDF documents"},
        {"print", "Printing"},      {"location", "The location"},  {"keychain", "Saved passwords"}};
    const auto found = names.find(module);
    // An unlisted module "foo" becomes "A part of the program (foo)".
    return found != names.end() ? found->second : "A part of the program (" + module + ")";
}

void tell(const std::string& module, const std::string& why) {
    const bool palettesSaved = CLUserLibrary::syncLibrariesThatNeedIt();
    // Written now, not after the start's first frame: the user is told whether the data is safe.
    Error error;
    if (!UserDefaults::standardUserDefaults().synchronize(&error))
        logSystemf("The settings could not be written: %s", error.localizedDescription().c_str());
    // Only the palettes' result shapes the words: when their sync returns false the last sentence
    // is just "The program goes on without it."
    auto alert = std::make_shared<UIAlertView>(
        "Part of the Program Is Missing",
        partName(module) + " cannot be used: its part of the program could not be opened (" + why + "). " +
            (palettesSaved ? "Your palettes are saved, and the" : "The") + " program goes on without it.",
        std::weak_ptr<UIAlertViewDelegate>{}, "OK");
    alert->show();
}

}  // namespace

void watchModuleFailures() {
    setModuleFailureHandler([](const std::string& module, const std::string& why) {
        // The queued block takes copies of the strings, as the references may be gone when it
        // runs.
        if (RunLoop::isMainThread()) tell(module, why);
        else DispatchQueue::main()->async([module, why] { tell(module, why); });
    });
}

}  // namespace mv
