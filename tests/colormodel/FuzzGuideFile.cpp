// Opens damaged guide database files and reads everything the guide object and the provider's
// other callers read: the guide record, covers, every place of the layout with all its fields,
// the value walks and the text search.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colormodel/Fandeck.h"
#include "colormodel/InternalFandeckLazy.h"

namespace {

// The process number in the name keeps parallel runs from writing to each other's file. The folder
// comes from MYVELTORA_HOME, or else is the system's temporary one, and is created if needed.
std::string guidePath() {
    const char* home = std::getenv("MYVELTORA_HOME");
    const std::filesystem::path folder = home != nullptr ? home : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(folder);
    return (folder / ("fuzz-" + std::to_string(getpid()) + ".deck")).string();
}

// Adding up the three numbers makes sure that each value handed to the callback is really read.
int keepWalking(mv::FandeckRef, mv::FandeckValueKind, int, const double values[3], void* sum) {
    *static_cast<double*>(sum) += values[0] + values[1] + values[2];
    return 1;
}

// Asks the provider directly by zero-based position, without going through a swatch. The answers
// are dropped, since only a crash or a sanitizer report matters here; the one vector is reused, so
// each call also meets the leftovers of the one before.
void readPosition(mv::InternalFandeckLazy& provider, int position) {
    for (unsigned field = 0; field <= 25; ++field) provider.GetDataForSwatch(position, field);
    std::vector<double> values;
    provider.GetSpectralValues(position, values);
    provider.GetRovudiCMYKValues(position, values);
    int start = 0, end = 0, step = 0;
    provider.GetSourceSpectralDataInfo(position, start, end, step);
    provider.GetSourceSpectralValues(position, values);
    provider.GetInkFormulation(position, values);
}

void readSwatch(mv::SwatchRef swatch) {
    // Reading a field of the blank ends the process by design, which the fuzzer would report as a
    // crash.
    if (swatch == mv::BlankSwatchGet()) return;
    mv::SwatchGetNumber(swatch);
    mv::SwatchGetCompany(swatch);
    mv::SwatchGetDisplayName(swatch);
    mv::SwatchGetPageNumDisplay(swatch);
    mv::SwatchGetPage(swatch);
    mv::SwatchGetHTML(swatch);
    double values[8];
    // The third argument is the room in the array, so it has to stay equal to its length of 8.
    for (unsigned kind = 0; kind <= 8; ++kind) mv::SwatchGetValues(swatch, kind, 8, values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Worked out once per process, so each input overwrites the same file.
    static const std::string path = guidePath();
    // The temporary stream is closed at the end of this statement, so the guide is opened on the
    // complete input.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    mv::FandeckRef guide = mv::FandeckOpen(path.c_str());
    // Many inputs are refused when opened and go straight to the removal at the end.
    if (guide != nullptr) {
        mv::FandeckGetUniqueName(guide);
        mv::FandeckGetName(guide);
        int coverSize = 0;
        mv::FandeckGetHorizontalCover(guide, &coverSize);
        guide->GetVerticalCover(&coverSize);
        mv::FandeckGetCachedVerticalCover(guide, &coverSize);
        guide->HasProfile();
        guide->GetSourceImageData(&coverSize);
        std::vector<std::string> bases;
        guide->GetInkBaseNames(bases);

        double sum = 0;
        for (mv::FandeckValueKind kind = 0; kind <= 3; ++kind) mv::FandeckEnumerateValues(guide, kind, keepWalking, &sum);
        // A single common letter, to get hits from many files that still hold readable text.
        mv::FandeckSearchResult* found = mv::FandeckSearchCreate(guide, "e");
        for (int i = 0; i < mv::FandeckSearchGetCount(found); ++i) {
            // The place comes from the damaged file itself and may lead to a blank, which
            // readSwatch skips.
            readSwatch(mv::FandeckGetSwatchForBookOrder(guide, mv::FandeckSearchGetBookOrderAtIndex(found, unsigned(i))));
        }
        mv::FandeckSearchRelease(found);

        // A damaged file can claim up to a million places; the first ones show the reading paths.
        const int64_t places = int64_t{mv::FandeckGetNumberOfPages(guide)} * mv::FandeckGetMaxPatchPerPage(guide);
        // Book orders count from 1, while the positions in the next loop count from 0. The
        // comparison is made in 64 bits because the product of pages and places per page may not
        // fit in an int, and a count of zero or less skips the loop.
        for (int order = 1; order <= std::min<int64_t>(places, 64); ++order) {
            readSwatch(mv::FandeckGetSwatchForBookOrder(guide, order));
        }
        for (int position = 0; position < std::min(guide->GetSwatchCount(), 64); ++position) {
            readPosition(*guide, position);
        }
        mv::FandeckPurge(guide);
        // Asks for a cover once more after the purge, so that reading from an emptied guide is
        // tried too.
        mv::FandeckGetHorizontalCover(guide, &coverSize);
        mv::FandeckRelease(guide);
    }
    // Runs for refused files as well, so nothing is left on disk between inputs.
    std::filesystem::remove(path);
    return 0;
}
