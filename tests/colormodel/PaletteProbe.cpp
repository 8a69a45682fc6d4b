// The second process of the palette tests, over the same data root:
//   palette_probe dump       prints every palette of the list as the tests' dump;
//   palette_probe save TAG   fills every palette with version TAG and saves them all, printing
//                            "written NAME" after each file and waiting for a line on standard
//                            input before going on, so that the test can kill it between files;
//   palette_probe churn      saves all ten again and again, alternating versions "old" and
//                            "new", until it is killed (anywhere, mid-write too);
//   palette_probe order      prints "order lost" or "order kept" (whether the list build said
//                            the order was lost), the uuid of every palette of the list,
//                            "set aside NAME as FILE" for each palette it set aside (with "past
//                            the tenth" when the order named it) and "damaged FILE" for each
//                            unreadable file, or "damaged FILE left: WHY" when it stayed as it
//                            was, "unread FILE: WHY" for each palette file whose read failed,
//                            "photo unread FILE of NAME" for each such photo, "missing FILE"
//                            for each file the order names that is not there, or "unreadable
//                            WHY" when the folder could not be read, then saves;
//   palette_probe clear N    removes every colour of the Nth palette (from 1) and saves.
#include "PaletteFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    using mv::CLUserLibrary;
    if (argc == 2 && std::string_view(argv[1]) == "dump") {
        std::fputs(mv::test::dumpPalettes(CLUserLibrary::userLibraries()).c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "order") {
        const auto palettes = CLUserLibrary::userLibraries();
        const auto notice = CLUserLibrary::takeLoadNotice();
        std::printf("order %s\n", notice.order != CLUserLibrary::LoadNotice::Order::Kept ? "lost" : "kept");
        for (const auto& palette : palettes) std::printf("%s\n", palette->uuid().c_str());
        for (const auto& [name, file, pastTenth] : notice.setAside)
            std::printf("set aside %s as %s%s\n", name.c_str(), file.name.c_str(), pastTenth ? " past the tenth" : "");
        for (const auto& file : notice.damaged)
            std::printf("damaged %s%s%s\n", file.name.c_str(), file.notMoved.empty() ? "" : " left: ", file.notMoved.c_str());
        for (const auto& [file, why, palette] : notice.unread) std::printf("unread %s: %s\n", file.c_str(), why.c_str());
        for (const auto& [file, why, palette] : notice.unreadPhotos)
            std::printf("photo unread %s of %s\n", file.c_str(), palette.c_str());
        for (const auto& file : notice.missing) std::printf("missing %s\n", file.c_str());
        if (!notice.unreadable.empty()) std::printf("unreadable %s\n", notice.unreadable.c_str());
        CLUserLibrary::syncLibrariesThatNeedIt();
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "clear") {
        CLUserLibrary::userLibraries().at(size_t(std::atoi(argv[2]) - 1))->removeAllUserColors();
        return CLUserLibrary::syncLibrariesThatNeedIt() ? 0 : 1;
    }
    if (argc == 3 && std::string_view(argv[1]) == "save") {
        int n = 0;
        for (const auto& palette : CLUserLibrary::userLibraries()) mv::test::fillPalette(*palette, argv[2], ++n);
        CLUserLibrary::setFileWrittenHookForTesting([](const std::filesystem::path& file) {
            std::printf("written %s\n", file.filename().c_str());
            std::fflush(stdout);
            char line[16];
            if (std::fgets(line, sizeof line, stdin) == nullptr) return;
        });
        CLUserLibrary::syncLibrariesThatNeedIt();
        std::printf("done\n");
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "churn") {
        const auto palettes = CLUserLibrary::userLibraries();
        std::printf("saving\n");
        std::fflush(stdout);
        for (int round = 0;; ++round) {
            int n = 0;
            for (const auto& palette : palettes) mv::test::fillPalette(*palette, round % 2 ? "old" : "new", ++n);
            CLUserLibrary::syncLibrariesThatNeedIt();
        }
    }
    return 2;
}
