#pragma once
// Work a nearby device hands the running application in the resident race: palettes that carry
// camera-sized photos, each taken with YES (the user's answer, given by `answerYes` once the
// question shows in the application's view dump), and then a 16 MB keyed archive, which the
// application reads whole before it refuses it.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace mv::bench {

struct PeerWork {
    int photos = 3;
    std::filesystem::path viewDump;  // the file the application writes its views to (MYVELTORA_VIEW_DUMP)
    std::function<void()> answerYes;
};

// Hands the work to the application `pid` over its device-link server (found among the ports it
// listens on); empty when everything was offered and the photos taken, otherwise what it waited
// for.
std::string handOverWork(pid_t pid, const PeerWork& work);

}  // namespace mv::bench
