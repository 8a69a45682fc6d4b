/*
 * Turns a palette's colours into four kinds of output. The swatch-exchange route builds
 * reference-counted objects, has them written to a temporary file and reads the bytes back, while
 * the other three build one string in memory. Each route first drops the null entries, so the row
 * counts in the Quark and Corel headers match the rows that follow.
 */
#include "colormodel/exports/PaletteExports.h"

#include "colormodel/exports/SwatchExchangeFile.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/DeviceInfo.h"

namespace mv {

namespace {

// The entries that have a colour, in order.
std::vector<const CLColor*> resolved(const PaletteColors& colors) {
    // The pointers are borrowed, so they are good only while `colors` keeps its entries.
    std::vector<const CLColor*> out;
    for (const auto& color : colors)
        if (color) out.push_back(color.get());
    return out;
}

Data utf8Data(const std::string& text) { return Data(text.begin(), text.end()); }

}  // namespace

_ACPalette* createAdobeColorPalette(const PaletteColors& colors) {
    _ACPalette* palette = ACPaletteCreate();
    for (const CLColor* color : resolved(colors)) {
        ACString* name = ACStringCreateWithCString(color->veltoraNumber.c_str(), kACStringEncodingUTF8);
        ACColor* swatch = ACColorCreate(kACColorModelLAB);
        // A number that is not valid UTF-8 gives a null string, and the swatch then keeps the name
        // it was created with, "Untitled Color".
        if (name != nullptr) {
            ACColorSetName(swatch, name);
            ACStringRelease(name);
        }
        const LabTriple& lab = *color->veltoraLabD502();
        // Scales Lab to fractions: L 50, a 0 and b -28 become 0.5, 128 / 255 = 0.502 and 100 / 255
        // = 0.392. The file writer reverses this for a and b but not for L, so a change here needs
        // one there.
        const double components[3] = {lab.L / 100, (lab.a + 128) / 255, (lab.b + 128) / 255};
        ACColorSetComponents(swatch, components, 3);
        ACPaletteAppendColor(palette, swatch);
        // Appending took a second reference for the palette. Dropping the first one here leaves
        // the palette as sole owner, and without it the swatch would outlive the palette.
        ACColorRelease(swatch);
    }
    return palette;
}

std::optional<Data> paletteDataInAdobeSwatchExchangeFormat(const PaletteColors& colors) {
    _ACPalette* palette = createAdobeColorPalette(colors);
    // The writer works on a path, not on memory; a fresh UUID as the file name keeps exports that
    // run at the same time apart.
    const std::filesystem::path path = temporaryDirectory() / Uuid::generate().string();
    ACString* pathString = ACStringCreateWithCString(path.c_str(), kACStringEncodingUTF8);
    const bool written = pathString != nullptr && WriteSwatchExchangeFile(palette, pathString);
    if (pathString != nullptr) ACStringRelease(pathString);
    // The writer only borrows the palette, so it is released here whether or not the write worked,
    // and its swatches go with it.
    ACPaletteRelease(palette);
    // Nothing is left to delete on this path: either no file was opened, or the writer has already
    // tried to remove its partial one.
    if (!written) return std::nullopt;
    std::optional<Data> data = readFile(path);
    // With an error_code, remove reports failure instead of throwing, so a file that cannot be
    // deleted does not cost the caller the data.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return data;
}

Data paletteDataInQuarkFormat(const std::string& name, const std::string& uuid, const PaletteColors& colors,
                              Date created) {
    const std::vector<const CLColor*> entries = resolved(colors);
    const std::string date = created.description();
    std::string xml =
        "<?xml version=\"1.0\"?>"
        "<!DOCTYPE cgats17 SYSTEM \"cgats_data.dtd\">"
        "<cgats17 std_version=\"1.0\" dtd_version=\"1.0\">"
        "<cgats17.preamble>"
        "<standard>CGATS.17</standard>"
        "<originator>VELTORA 2026</originator>";
    // Here and in the sample names text goes through URLEncodedString, but ui_spec uses
    // markupEscaped, so the same library name can appear in two forms in the file.
    xml += "<file_descriptor>" + URLEncodedString(name) + "</file_descriptor>";
    xml += "<created date=\"" + date + "\">" + date + "</created>";
    xml +=
        "</cgats17.preamble>"
        "<cgats17.data_section>"
        "<cgats17.data_section_header>"
        "<manufacturer>VELT</manufacturer>"
        "<comment>Quark Format defines the UI and identifiers for Library</comment>"
        "<quark_format>";
    // The cut comes before the escaping, so it cannot split an escape sequence. left(4) counts
    // UTF-16 units and returns a shorter text whole.
    xml += "<library_identifier>" + markupEscaped(QString::fromStdString(uuid).left(4).toStdString()) +
           "</library_identifier>";
    xml +=
        "<default_color_space>LAB </default_color_space>"
        "<color_usage_recommendation>1</color_usage_recommendation>";
    xml += "<ui_spec>" + markupEscaped(name) + ".cui</ui_spec>";
    xml +=
        "</quark_format>"
        "</cgats17.data_section_header>"
        "<cgats17.data_section_data>"
        "<number_of_fields>4</number_of_fields>"
        "<data_format>"
        "<field_info pos=\"1\" name=\"SAMPLE_ID\"/>"
        "<field_info pos=\"2\" name=\"LAB_L\"/>"
        "<field_info pos=\"3\" name=\"LAB_A\"/>"
        "<field_info pos=\"4\" name=\"LAB_B\"/>"
        "</data_format>";
    xml += "<number_of_sets>" + std::to_string(entries.size()) + "</number_of_sets><table>";
    // The cells follow the field_info order above: sample name, L, a, b. Adding or moving a column
    // means changing that list, number_of_fields and this loop together.
    for (const CLColor* color : entries) {
        const LabTriple& lab = *color->veltoraLabD502();
        xml += "<tr><td>" + URLEncodedString(color->veltoraCompanyName + " " + color->veltoraNumber) + "</td>";
        for (const double value : {lab.L, lab.a, lab.b}) xml += "<td>" + decimalText(value, 6) + "</td>";
        xml += "</tr>";
    }
    xml += "</table></cgats17.data_section_data></cgats17.data_section></cgats17>";
    return utf8Data(xml);
}

Data paletteDataInCorelFormat(const PaletteColors& colors) {
    const std::vector<const CLColor*> entries = resolved(colors);
    // Lines end in a bare carriage return, here and in the rows below. ROWS depends on the
    // palette, while the other layout values are fixed.
    std::string text = "ROWS " + std::to_string(entries.size()) +
                       "\rCOLS 1\rWIDTH 140\rHEIGHT 30\rTEXTHEIGHT 12\rSPACING 1\r";
    for (const CLColor* color : entries) {
        text += "R:" + std::to_string(color->veltorasRGBRed()) + ", G:" + std::to_string(color->veltorasRGBGreen()) +
                ", B:" + std::to_string(color->veltorasRGBBlue()) + "  " + color->veltoraCompanyName + " " +
                color->veltoraNumber + "\r";
    }
    return utf8Data(text);
}

Data paletteDataInVeltoraRadezazUdavorFormat(const std::string& name, const PaletteColors& colors, Date created) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>\n";
    xml += "\t<library name=\"" + markupEscaped(name) + "\" swatch=\"\" author=\"" + markupEscaped(deviceName()) +
           "\" lock=\"0\" date=\"" + created.description() + "\" designer=\"\" client=\"\" project=\"\">\n";
    // L, a, b, C and h are written as fixed zeros; what varies between colours is the name, the
    // RGB numbers and the HTML value.
    for (const CLColor* color : resolved(colors)) {
        std::string html = color->veltoraHTML;
        // Removes the hash sign, so "#FF8000" is written as "FF8000".
        std::erase(html, '#');
        // This fragment closes its element with "/>" and is used twice, so the sRGB and AdobeRGB
        // elements carry the same values.
        const std::string rgb = "R=\"" + std::to_string(color->veltorasRGBRed()) + "\" G=\"" +
                                std::to_string(color->veltorasRGBGreen()) + "\" B=\"" +
                                std::to_string(color->veltorasRGBBlue()) + "\" HTML=\"" + markupEscaped(html) + "\"/>\n";
        xml += "\t\t<color page=\"0\" row=\"0\" order=\"0\" name=\"" + markupEscaped(color->veltoraNumber) +
               "\" L=\"0.000000\" a=\"0.000000\" b=\"0.000000\" C=\"0.000000\" h=\"0.000000\" notes=\"\" "
               "isVeltora=\"1\" library=\"\">\n";
        xml += "\t\t\t<sRGB " + rgb;
        xml += "\t\t\t<AdobeRGB " + rgb;
        xml += "\t\t</color>\n";
    }
    xml += "\t</library>\n</data>\n";
    return utf8Data(xml);
}

}  // namespace mv
