#pragma once
// The palette e-mail: an HTML message filled from three templates of the bundle ("email/email.htm"
// for the message, "email/colorinfo.html" for a slot with a colour, "email/emptycolorinfo.html"
// for an empty slot), with the palette attached as a swatch-exchange file, a Corel text palette
// and a Quark colour library.
#include "colormodel/CLColor.h"
#include "colormodel/palettes/CLUserLibrary.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv {

class MFMailComposeViewController;
class UIImage;

inline constexpr const char* kPaletteEmailSubject = "A myVELTORA color palette sent from my computer";
inline constexpr const char* kPaletteEmailExtractedText =
    "myVELTORA extracted colors from this photo to help develop this color palette.";
inline constexpr size_t kPaletteEmailSlots = 5;

struct PaletteEmailTemplates {
    std::string frame, colorBlock, emptyBlock;
    // Read anew from the bundle; none when one of them is missing or unreadable (UTF-8 text).
    static std::optional<PaletteEmailTemplates> read();
};

// Every placeholder of `values` replaced in one pass from left to right: what a value brings in is
// never searched again, so a colour named "RGBR" stays "RGBR". Where two placeholders start at
// one place the longer wins.
using PlaceholderValues = std::vector<std::pair<std::string, std::string>>;
std::string replacingPlaceholders(std::string_view text, const PlaceholderValues& values);

// The colour's hexadecimal RGB text without any "#".
std::string paletteEmailHexText(const CLColor& color);
// One filled slot: the colour block with the colour's values; texts are HTML-escaped.
std::string paletteEmailColorBlock(const CLColor& color, const std::string& colorBlock);
// The place block for a palette with an address, else empty text.
std::string paletteEmailPlaceBlock(const CLUserLibrary& palette);
// The message body: the colours fill the slots in order, `photo` is the palette's photo when it
// is to be shown (else null), `placeBlock` the palette's place block.
std::string paletteEmailBody(const CLColorList& colors, const std::string& placeBlock,
                             const PaletteEmailTemplates& templates, const UIImage* photo);
// The body for a palette: its colours that resolve, in entry order, and its place.
std::string paletteEmailBody(const CLUserLibrary& palette, const PaletteEmailTemplates& templates, const UIImage* photo);
// The palette's exports as attachments, in their order, each only when it could be made.
void addPaletteEmailAttachments(MFMailComposeViewController& composer, const CLUserLibrary& palette);

}  // namespace mv
