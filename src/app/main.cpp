// The program: the application loop with the application delegate, made in code.
//   myveltora [--remote-notification FILE.json]   the file's payload is in the launch options
// MYVELTORA_VIEW_DUMP=FILE: SIGUSR1 writes the windows' view trees to FILE (ViewDumpSignal.h).
#include "app/HomeHeldElsewhere.h"
#include "app/ViewDumpSignal.h"
#include "app/myVELTORAAppDelegate.h"
#include "device/MVTintoraDevice.h"
#include "platform/foundation/EndBound.h"
#include "platform/foundation/EndSignals.h"
#include "platform/foundation/HomeClaim.h"
#include "platform/foundation/FirstFrame.h"
#include "platform/foundation/HugePageHeap.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Font.h"
#include "platform/push/PushChannel.h"
#include "platform/web/WebApplicationMain.h"

#include <cstdio>
#include <cstring>


int main(int argc, char** argv) {
    // Before any line is written: a reader of the program's output gone, or its terminal's
    // background job rule, neither ends nor stops it.
    mv::ignoreSignalsOfWrites();
    // Before any thread exists: from here on SIGTERM, SIGINT and SIGHUP end the program as
    // closing its window does, whenever they come.
    mv::catchEndSignals();
    // Nothing written to a pipe that nobody reads or to a paused terminal holds the program.
    mv::writeStandardOutputWithoutWaiting();
    // Then, before the libraries and the toolkit fill the heap with what the start-up touches.
    mv::growHeapOnHugePages();
    // Its resources and modules lie beside its own folder; never take them from the working folder.
    if (mv::programDirectory().empty() && mv::resourceDirectory().empty()) {
        std::fprintf(stderr, "myveltora: cannot find the program's own folder (no /proc, and the name it was started "
                             "by names no file); start it by its full path\n");
        return 2;
    }
    // One program a home: a second launch shows the first one's window and ends, or says what
    // holds the home.
    if (mv::claimHome(mv::dataRootDirectory()).held == mv::HomeClaim::Held::Elsewhere)
        if (const auto status = mv::handOverToHomeHolder(argc, argv)) return *status;
    // Whatever holds the end of the program, it ends a few seconds after it began.
    mv::watchTheEnd();
    mv::Value::Dictionary options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--remote-notification") != 0) continue;
        mv::Error error;
        const auto payload = i + 1 < argc ? mv::readPushPayloadFile(argv[i + 1], &error) : std::nullopt;
        if (!payload) {
            std::fprintf(stderr, "myveltora: --remote-notification needs a JSON object file: %s\n",
                         i + 1 < argc ? error.localizedDescription().c_str() : "no file given");
            return 2;
        }
        options[mv::UIApplicationLaunchOptionsRemoteNotificationKey] = mv::Value(*payload);
        ++i;
    }
    // Beside the toolkit's own start, rather than before the first label.
    mv::prepareFontsInBackground();
    return mv::WebApplicationMain(
        argc, argv,
        [] {
            // The start keeps the heap's room; what large work leaves free later goes back.
            mv::afterFirstFrame(mv::startGivingHeapBack);
            // In place of the device link's class-load hook, once the run loop exists.
            mv::MVTintoraDevice::load();
            mv::installViewDumpOnSignal();
            mv::UIApplication::sharedApplication().setRemoteNotificationService(std::make_shared<mv::PushChannel>());
            return std::make_shared<mv::myVELTORAAppDelegate>();
        },
        options);
}
