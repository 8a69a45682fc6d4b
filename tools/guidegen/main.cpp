// Builds the application bundle's guides: guidegen <resources source folder> <bundle folder>.
// Writes Decks/<name>.deck, FandeckHorizontalCovers/<unique name>.png, FandeckOrder.plist and the
// guide importer's empty base_database.db and the default CMYK value set DefaultCMYK.db, separated
// through the bundle's Default_Lab.icc and Default_CMYK.icc (already in the bundle folder).
#include <filesystem>
#include <fstream>
#include <iostream>

#include <QGuiApplication>

#include "BaseDatabase.h"
#include "DefaultCMYK.h"
#include "GuideCovers.h"
#include "GuideWriter.h"
#include "SampleGuides.h"

namespace fs = std::filesystem;
using namespace mv::guidegen;

namespace {

// Fills a sibling file, for example FandeckOrder.plist.tmp, and renames it onto path, replacing
// what was there. The folder must exist already, since opening the stream creates none.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    const fs::path temporary = path.string() + ".tmp";
    // The unnamed stream dies at the end of this statement, which flushes and closes the file
    // before the rename.
    std::ofstream(temporary, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed rename throws, and the handler in main turns that into status 1.
    fs::rename(temporary, path);
}

// Keeps the order of names, one string element each.
std::string orderList(const std::vector<std::string>& names) {
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<array>\n";
    // The names are our own file names: letters only, nothing to escape.
    for (const std::string& name : names) plist += "\t<string>" + name + "</string>\n";
    return plist + "</array>\n</plist>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: guidegen <resources folder> <bundle folder>\n";
        // Status 2 marks wrong usage; failures further down return 1.
        return 2;
    }
    // Qt's font handling needs a living application object, so this comes before the cover font is
    // loaded.
    QGuiApplication app(argc, argv);
    const fs::path resources = argv[1], bundle = argv[2];
    try {
        // All four guides are built before anything is written, so a malformed centroid list
        // throws with the bundle still untouched. The order here becomes the order in
        // FandeckOrder.plist.
        const std::pair<std::string, Guide> guides[] = {
            {"HueCircle", hueCircleGuide()},
            {"CentroidAtlas", centroidGuide((resources / "guides" / "iscc-nbs-centroids.tsv").string())},
            {"NeutralSteps", neutralGuide()},
            {"SpectralRamps", spectralGuide()},
        };
        std::string fontError;
        if (!loadCoverFont(resources / "fonts", fontError)) {
            std::cerr << "guidegen: " << fontError << "\n";
            return 1;
        }
        fs::create_directories(bundle / "Decks");
        fs::create_directories(bundle / "FandeckHorizontalCovers");
        std::vector<std::string> order;
        std::vector<Guide> shipped;
        // Each pair is copied out of the const array, so the covers can be filled in and the guide
        // moved away below.
        for (auto [file, guide] : guides) {
            // Both covers must be set before writeGuideFile, which takes them from the guide.
            guide.verticalCover = coverPDF(guide, false);
            guide.horizontalCover = coverPDF(guide, true);
            std::string error;
            if (!writeGuideFile((bundle / "Decks" / (file + ".deck")).string(), guide, error)) {
                std::cerr << "guidegen: " << file << ": " << error << "\n";
                // Decks and covers finished in earlier rounds stay in the bundle.
                return 1;
            }
            // The cover goes by the unique name, the deck by the file name:
            // myveltora.hue-circle.png belongs to HueCircle.deck.
            writeBytes(bundle / "FandeckHorizontalCovers" / (guide.uniqueName + ".png"), coverPNG(guide));
            order.push_back(file);
            // The move comes last because it empties guide; writeDefaultCMYK needs the whole set
            // after the loop.
            shipped.push_back(std::move(guide));
        }
        const std::string plist = orderList(order);
        // Written only once every deck it lists is in place.
        writeBytes(bundle / "FandeckOrder.plist", std::vector<uint8_t>(plist.begin(), plist.end()));
        std::string error;
        if (!writeBaseDatabase((bundle / "base_database.db").string(), error)) {
            std::cerr << "guidegen: base_database: " << error << "\n";
            return 1;
        }
        if (!writeDefaultCMYK((bundle / "DefaultCMYK.db").string(), shipped, bundle / "Default_Lab.icc",
                              bundle / "Default_CMYK.icc", error)) {
            std::cerr << "guidegen: DefaultCMYK: " << error << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "guidegen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
