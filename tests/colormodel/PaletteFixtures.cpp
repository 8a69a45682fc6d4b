/*
 * Builds palettes with predictable contents and turns palettes into text, so that tests can
 * compare what one process saved with what another read. fillPalette takes its entries from
 * entryFor, which looks up a guide colour, and dumpPalettes strings together the text dumpPalette
 * makes for each palette. Equal text is taken as equal contents, so a property missing from the
 * dump goes uncompared.
 */
#include "PaletteFixtures.h"

#include "colormodel/CLColor.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <sstream>

namespace mv::test {

std::shared_ptr<CLUserColor> entryFor(const std::string& fdid, int dbid) {
    auto guide = CLLibrary::veltoraFandeckWithIdentifier(fdid);
    auto entry = std::make_shared<CLUserColor>();
    // An unknown guide gives an entry without a colour instead of a crash.
    entry->setColor(guide ? guide->colorWithDatabaseIdentifier(dbid) : nullptr);
    return entry;
}

namespace {

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    // The brackets keep one tag "a b" apart from two tags "a" and "b", and an empty tag apart from
    // none.
    for (const auto& text : texts) out += "[" + text + "]";
    return out;
}

std::string memo(const std::shared_ptr<CLVoiceMemo>& memo) {
    return memo ? memo->uuid() + " " + memo->storedFilename() : "(none)";
}

}  // namespace

std::string dumpPalette(CLUserLibrary& palette) {
    std::ostringstream out;
    out << "uuid " << palette.uuid() << "\nname " << palette.name() << "\naddress "
        << palette.addressString().value_or("(none)") << "\nplace " << palette.hasLocation();
    if (palette.hasLocation()) out << " " << palette.location().latitude << " " << palette.location().longitude;
    out << "\ntags " << joined(palette.textTags()) << "\nmemo " << memo(palette.voiceMemo()) << "\nbackground "
        << palette.backgroundImagePath() << "\nphoto " << palette.extractionImageRelativePath().value_or("(none)");
    // The size appears only if the photo loads, so a name without one points to an unreadable
    // image.
    if (auto photo = palette.extractionImage()) out << " " << photo->size().width << "x" << photo->size().height;
    out << "\n";
    for (const auto& entry : palette.userColors())
        out << "entry " << entry->fandeckIdentifier().value_or("(none)") << " " << entry->databaseIdentifier() << " "
            << joined(entry->textTags()) << " " << memo(entry->voiceMemo()) << "\n";
    for (const auto& colour : palette.extractedColors())
        out << "extracted " << colour->veltoraFandeckIdentifier << " " << colour->veltoraDatabaseIdentifier << "\n";
    return out.str();
}

std::string dumpPalettes(const std::vector<CLUserLibrary::Ref>& palettes) {
    std::string out;
    for (const auto& palette : palettes) out += dumpPalette(*palette) + "--\n";
    return out;
}

void fillPalette(CLUserLibrary& palette, const std::string& tag, int n) {
    palette.setName(tag + " " + std::to_string(n));
    palette.removeAllUserColors();
    // For n = 7 this makes 3 entries, numbers 50 to 52. Steps of 7 with at most 5 entries keep
    // different n from sharing colours.
    for (int i = 0; i < 1 + n % 5; ++i) {
        auto entry = entryFor("myveltora.hue-circle", 1 + n * 7 + i);
        entry->addTextTag(tag);
        palette.addUserColor(entry);
    }
    for (const auto& old : palette.textTags()) palette.removeTextTag(old);
    palette.addTextTag(tag);
    palette.setAddressString(tag + " street " + std::to_string(n));
    palette.setLocation({n * 1.5, -n * 2.25});
    palette.sync();
}

}  // namespace mv::test
