#include "app/MainScreenCalls.h"

#include "colormodel/palettes/CLUserLibrary.h"

namespace mv {

std::optional<size_t> MainScreenCalls::firstEmptyUserPaletteIndex() const {
    const auto palettes = CLUserLibrary::userLibraries();
    for (size_t index = 0; index < palettes.size(); ++index)
        if (palettes[index]->userColors().empty()) return index;
    return std::nullopt;
}

}  // namespace mv
