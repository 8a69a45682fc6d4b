/*
 * Fills three HTML templates with a palette's colours, photo and place to make the message body,
 * and attaches the palette's exports to the composer. The filling is nested: each colour is first
 * written into its own copy of the colour block, and the finished block then goes into the frame
 * as the value of one slot. Replacement itself escapes nothing, so text from the palette is
 * escaped where it enters a block, while finished blocks go in as markup. No state is kept between
 * calls.
 */
#include "workspace/PaletteEmail.h"

#include "devicelink/StringWithUTF8Data.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/ImageExtraction.h"
#include "platform/mail/MailComposeViewController.h"
#include "shell/UIImageResizing.h"

#include <algorithm>

namespace mv {

namespace {

// The maker's map page, centred on a place by its "ll" query, and the pin shown beside it.
constexpr const char* kMapURL = "http://maps.veltora.com/";
constexpr const char* kPlaceIconURL = "http://www.veltora.com/images/email/location.png";
// Must agree with the width of 210 written into the photo's img tag in paletteEmailBody, or the
// mail program would scale the picture.
constexpr float kPhotoLength = 210;

std::optional<std::string> readTemplate(std::string_view name, std::string_view type) {
    const auto path = pathForResource("email/" + std::string(name), type);
    if (path.empty()) return std::nullopt;
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return stringWithUTF8Data(*bytes);
}

// The cast matters: "%d" takes an int, and a size_t passed through variable arguments would not
// match it. Slot 3 with "XXCOLOR%dXX" gives "XXCOLOR3XX".
std::string slotKey(const char* format, size_t slot) { return stringWithFormat(format, int(slot)); }

}  // namespace

// All or nothing: with one template missing there is no result, so a caller never gets a
// half-filled set.
std::optional<PaletteEmailTemplates> PaletteEmailTemplates::read() {
    auto frame = readTemplate("email", "htm");
    auto color = readTemplate("colorinfo", "html");
    auto empty = readTemplate("emptycolorinfo", "html");
    if (!frame || !color || !empty) return std::nullopt;
    return PaletteEmailTemplates{std::move(*frame), std::move(*color), std::move(*empty)};
}

// Walks the text once, copying one character at a time where no placeholder starts. With "RGBR" as
// 12 and "RGBG" as 200, "RGBR,RGBG" becomes "12,200".
std::string replacingPlaceholders(std::string_view text, const PlaceholderValues& values) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const std::pair<std::string, std::string>* match = nullptr;
        // Tries each placeholder at this place and keeps the longest. An empty key is passed over
        // because it would match everywhere without moving i on, and the loop would not end. Of
        // two equal keys the earlier one wins, since only a strictly longer key replaces a match.
        // substr cuts itself short at the end of the text, so a long key cannot read past it.
        for (const auto& value : values)
            if (!value.first.empty() && text.substr(i, value.first.size()) == value.first &&
                (!match || value.first.size() > match->first.size()))
                match = &value;
        if (match) {
            out += match->second;
            // Only the placeholder's length is skipped in the input; the value went straight to
            // the output, which is not searched.
            i += match->first.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string paletteEmailHexText(const CLColor& color) {
    std::string hex = color.veltoraHTML;
    hex.erase(std::remove(hex.begin(), hex.end(), '#'), hex.end());
    return hex;
}

std::string paletteEmailColorBlock(const CLColor& color, const std::string& colorBlock) {
    // The look-up may find no fan deck; the slot then shows an empty fan deck name instead of
    // failing.
    const auto library = CLLibrary::veltoraFandeckWithIdentifier(color.veltoraFandeckIdentifier);
    const LabTriple& lab = *color.veltoraLabD502();
    return replacingPlaceholders(
        colorBlock, {
                        {"XXHTMLCOLORXX", markupEscaped(paletteEmailHexText(color))},
                        {"XXCOLORNAMEXX", markupEscaped(color.veltoraCompanyName + " " + color.veltoraNumber + " " +
                                                        color.veltoraName)},
                        {"XXFANDECKXX", markupEscaped(library ? library->name() : std::string())},
                        {"RGBR", std::to_string(color.veltorasRGBRed())},
                        {"RGBG", std::to_string(color.veltorasRGBGreen())},
                        {"RGBB", std::to_string(color.veltorasRGBBlue())},
                        {"LABL", decimalText(lab.L, 2)},
                        {"LABA", decimalText(lab.a, 2)},
                        {"LABB", decimalText(lab.b, 2)},
                    });
}

std::string paletteEmailPlaceBlock(const CLUserLibrary& palette) {
    const auto address = palette.addressString();
    if (!address) return {};
    std::string oneLine;
    // The address comes in lines, but the sentence needs one: "1 Main St" and "Springfield" on two
    // lines become "1 Main St, Springfield".
    for (const char ch : *address) oneLine += ch == '\n' ? std::string(", ") : std::string(1, ch);
    const CLLocationCoordinate2D where = palette.location();
    // Escaped once here because the same link goes into two href attributes below.
    const std::string link = markupEscaped(std::string(kMapURL) + "?ll=" + decimalText(where.latitude, 6) + "," +
                                           decimalText(where.longitude, 6));
    return "<a href=\"" + link + "\"><img src=\"" + kPlaceIconURL + "\" width=\"25\" align=\"left\" border=\"0\"></a>" +
           " This palette was tagged at " + markupEscaped(oneLine) + ". " + "<a href=\"" + link +
           "\" style=\"color:#008CD6;\"><font style=\"color:#008CD6;\">See map</font></a>";
}

std::string paletteEmailBody(const CLUserLibrary& palette, const PaletteEmailTemplates& templates, const UIImage* photo) {
    // Slots count the colours that resolve: an entry whose colour is gone gives up its slot.
    return paletteEmailBody(palette.colors(), paletteEmailPlaceBlock(palette), templates, photo);
}

std::string paletteEmailBody(const CLColorList& colors, const std::string& placeBlock,
                             const PaletteEmailTemplates& templates, const UIImage* photo) {
    PlaceholderValues values;
    for (size_t slot = 1; slot <= kPaletteEmailSlots; ++slot) {
        // Slots count from 1 and the list from 0. With three colours, slots 4 and 5 get white and
        // the empty block; colours after the fifth are left out.
        const CLColor* color = slot <= colors.size() ? colors[slot - 1].get() : nullptr;
        values.emplace_back(slotKey("XXHTML%dXX", slot), color ? markupEscaped(paletteEmailHexText(*color)) : "FFFFFF");
        values.emplace_back(slotKey("XXCOLOR%dXX", slot),
                            color ? paletteEmailColorBlock(*color, templates.colorBlock) : templates.emptyBlock);
    }
    // Stays empty when there is no photo, when it cannot be fitted or when the encoding gives
    // nothing. The placeholder is still replaced then, so its raw name does not show in the
    // message.
    std::string image;
    if (photo) {
        if (auto square = fittedSquareImageOfLength(*photo, kPhotoLength)) {
            const std::vector<uint8_t> base64 = base64EncodedData(*square);
            if (!base64.empty())
                image = "<img src=\"data:image/jpg;base64," + std::string(base64.begin(), base64.end()) +
                        "\" width=\"210\" border=\"0\">";
        }
    }
    values.emplace_back("XXIMAGEDATAXX", image);
    // The caption speaks of "this photo", so it depends on the picture really being in the
    // message, not merely on a photo having been passed in.
    values.emplace_back("XXXTRACTEDXX", image.empty() ? std::string() : std::string(kPaletteEmailExtractedText));
    values.emplace_back("XXLOCATIONXX", placeBlock);
    return replacingPlaceholders(templates.frame, values);
}

void addPaletteEmailAttachments(MFMailComposeViewController& composer, const CLUserLibrary& palette) {
    // The swatch-exchange export can yield nothing and is then skipped; the two after it are
    // attached without such a test.
    if (auto ase = palette.dataInAdobeSwatchExchangeFormat()) composer.addAttachmentData(*ase, "", palette.name() + ".ase");
    composer.addAttachmentData(palette.dataInCorelFormat(), "", palette.name() + ".color");
    composer.addAttachmentData(palette.dataInQuarkFormat(), "", palette.name() + ".qcl");
}

}  // namespace mv
