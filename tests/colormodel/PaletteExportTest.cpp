// The four palette exports, each read back by a reader of its own: the ASE file by a small reader
// written from the public description of the format, the XML documents by libxml2.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "colormodel/exports/PaletteExports.h"
#include "colormodel/exports/SwatchExchangeFile.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/foundation/Paths.h"
#include "AseReader.h"

namespace mv {
namespace {

using test::AseColor;
using test::AseReader;

// The HTML text and the RGB triple are set independently, so nothing keeps them in step: a test
// that reads both has to pass matching values. With the defaults the colour is black from VELTORA.
std::shared_ptr<CLColor> guideColor(std::string number, LabTriple lab, std::array<int, 3> rgb = {0, 0, 0},
                                    std::string company = "VELTORA", std::string html = "000000") {
    auto color = std::make_shared<CLColor>();
    color->veltoraNumber = std::move(number);
    color->veltoraCompanyName = std::move(company);
    color->veltoraHTML = std::move(html);
    const double values[3] = {lab.L, lab.a, lab.b};
    color->setVeltoraLabD502(values);
    color->setVeltorasRGB(rgb.data());
    return color;
}

// Copies byte for byte without any conversion, so carriage returns and UTF-8 sequences reach the
// comparison unchanged.
std::string text(const Data& data) { return std::string(data.begin(), data.end()); }

TEST(PaletteExport, AnEmptyPaletteIsTheTwelveByteHeader) {
    const auto ase = paletteDataInAdobeSwatchExchangeFormat({});
    ASSERT_TRUE(ase);
    // Four signature bytes, then version 1.0 as two big-endian 16-bit numbers, then a 32-bit block
    // count of zero.
    EXPECT_EQ(*ase, (Data{'A', 'S', 'E', 'F', 0, 1, 0, 0, 0, 0, 0, 0}));
    // The export must leave no file in the temporary directory once it has returned its bytes.
    EXPECT_TRUE(std::filesystem::is_empty(temporaryDirectory()));
}

TEST(PaletteExport, SwatchExchangeBlocksCarryNumberLabAndSpotType) {
    const struct {
        const char* number;
        LabTriple lab;
    } cases[] = {
        {"123 C", {50, -20, 30}},
        {"HC 000-25-1", {100, 0, 0}},
        {"", {0, -128, 127}},
        {"Grün 7", {62.5, 12.25, -40.75}},
    };
    PaletteColors colors;
    for (const auto& c : cases) colors.push_back(guideColor(c.number, c.lab));
    // The gap goes in after the first colour, so "123 C" stays the first block, which the byte
    // comparison at the end relies on.
    colors.insert(colors.begin() + 1, nullptr);  // an entry whose colour is gone is left out
    const auto bytes = paletteDataInAdobeSwatchExchangeFormat(colors);
    ASSERT_TRUE(bytes);
    const auto file = AseReader(*bytes).read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->major, 1);
    EXPECT_EQ(file->minor, 0);
    ASSERT_EQ(file->colors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const AseColor& color = file->colors[i];
        // Names are stored as UTF-16, so lengths count 16-bit units: "Grün 7" is seven bytes in
        // UTF-8 but six units here.
        const std::u16string number = QString::fromUtf8(cases[i].number).toStdU16String();
        EXPECT_EQ(color.name, number) << i;
        // The fixed 10 bytes are the name length (2), the name's terminator (2), the model (4) and
        // the type (2); the 12 are three floats. "123 C" gives 10 + 10 + 12 = 32, and the empty
        // name 22.
        EXPECT_EQ(color.blockLength, 10 + 2 * number.size() + 12) << i;
        EXPECT_EQ(color.model, "LAB ") << i;
        EXPECT_EQ(color.type, 1) << i;
        ASSERT_EQ(color.values.size(), 3u);
        // Lightness is stored as a fraction, 50 becoming 0.5, while a and b keep their own scale.
        EXPECT_NEAR(color.values[0], cases[i].lab.L / 100, 1e-6) << i;
        EXPECT_NEAR(color.values[1], cases[i].lab.a, 1e-4) << i;
        EXPECT_NEAR(color.values[2], cases[i].lab.b, 1e-4) << i;
    }

    // The "123 C" block byte for byte, up to its floats.
    const Data block(bytes->begin() + 12, bytes->begin() + 12 + 6 + 2 + 12 + 4);
    // Block type 1, a 32-bit length of 32, then a name length of 6, because the terminator is
    // counted with the five characters. The twelve name bytes and the model follow, 24 bytes in
    // all.
    EXPECT_EQ(block, (Data{0, 1, 0, 0, 0, 32, 0, 6, 0, '1', 0, '2', 0, '3', 0, ' ', 0, 'C', 0, 0, 'L', 'A', 'B', ' '}));
    // The first float starts at 12 + 24 = 36 and is big-endian: L of 50, already divided by 100.
    EXPECT_EQ(Data(bytes->begin() + 36, bytes->begin() + 40), (Data{0x3F, 0, 0, 0}));  // 0.5f
}

// Writes one colour of that model and name straight through the writer.
std::optional<Data> writeOne(int model, const std::u16string& name, const std::vector<double>& components) {
    _ACPalette* palette = ACPaletteCreate();
    ACColor* color = ACColorCreate(model);
    // The string is handed over without a length, so its end has to be marked by a zero unit of 16
    // bits; a single zero byte would not do, as each ASCII character already contains one.
    const std::u16string terminated = name + u'\0';
    ACString* nameString = ACStringCreateWithCString(reinterpret_cast<const char*>(terminated.data()), kACStringEncodingUTF16);
    ACColorSetName(color, nameString);
    ACStringRelease(nameString);
    ACColorSetComponents(color, components.data(), components.size());
    ACPaletteAppendColor(palette, color);
    // The palette holds its own reference to the colour, so the creator's can go before the file
    // is written.
    ACColorRelease(color);
    const std::filesystem::path path = temporaryDirectory() / "one.ase";
    ACString* pathString = ACStringCreateWithCString(path.c_str(), kACStringEncodingUTF8);
    const bool written = WriteSwatchExchangeFile(palette, pathString);
    ACStringRelease(pathString);
    ACPaletteRelease(palette);
    if (!written) {
        // A refused write must not leave a partial file behind. This only proves something because
        // each successful call removes its file, which has the same name every time.
        EXPECT_FALSE(std::filesystem::exists(path));
        return std::nullopt;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    Data bytes(std::filesystem::file_size(path));
    // Only EXPECT can be used here: gtest's ASSERT macros return without a value, which a function
    // returning an optional does not allow.
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    std::filesystem::remove(path);
    return bytes;
}

TEST(SwatchExchangeLibrary, ModelsGiveTheirComponentsNamesAndTypes) {
    // Both 0 and 1 are written as "RGB ", and LAB is the one model in the table written as type 1,
    // the others as type 0. Models with a null name must be refused at creation.
    const struct {
        int model;
        const char* name;  // null: refused
        std::vector<double> components;
        uint16_t type;
    } cases[] = {
        {0, "RGB ", {0.25, 0.5, 1}, 0}, {1, "RGB ", {1, 0, 0}, 0}, {2, "CMYK", {0.1, 0.2, 0.3, 0.4}, 0},
        {3, nullptr, {}, 0},           {6, nullptr, {}, 0},       {7, "LAB ", {0.5, 0.5, 0.5}, 1},
        {8, "Gray", {0.75}, 0},        {10, nullptr, {}, 0},      {-1, nullptr, {}, 0},
    };
    for (const auto& c : cases) {
        ACColor* color = ACColorCreate(c.model);
        if (c.name == nullptr) {
            EXPECT_EQ(color, nullptr) << c.model;
            continue;
        }
        ASSERT_NE(color, nullptr) << c.model;
        EXPECT_EQ(ACColorGetModel(color), c.model);
        // The count has to match before the components are written below, since setting a wrong
        // number of them is silently ignored and the file would hold zeros.
        ASSERT_EQ(ACColorGetComponentCount(color), c.components.size());
        ACString* name = ACColorCopyName(color);
        // A new colour already has a name, so one that is never named can still be written.
        EXPECT_EQ(name->text, "Untitled Color");
        ACStringRelease(name);
        ACColorRelease(color);

        // This writes a second colour of the same model; the one above served only for the
        // accessors.
        const auto bytes = writeOne(c.model, u"Swatch", c.components);
        ASSERT_TRUE(bytes) << c.model;
        const auto file = AseReader(*bytes).read();
        ASSERT_TRUE(file) << c.model;
        const AseColor& written = file->colors.at(0);
        EXPECT_EQ(written.model, c.name);
        EXPECT_EQ(written.type, c.type);
        EXPECT_EQ(written.name, u"Swatch");
        const double expected0 = c.components[0];
        // The LAB row goes in as 0.5 and comes back as 0.5, so the writer does not scale: the
        // division of L by 100 belongs to the palette export.
        EXPECT_FLOAT_EQ(written.values[0], float(expected0)) << c.model;
    }
    // Model 9 has four components but the reader's "RGB " takes three: checked by length alone.
    const auto rgba = writeOne(9, u"A", {1, 1, 1, 1});
    ASSERT_TRUE(rgba);
    // Header 12, block type and length 6, name length 2, "A" with its terminator 4, model 4, four
    // floats 16, type 2: 46 bytes.
    EXPECT_EQ(rgba->size(), 12 + 6 + 2 + 4 + 4 + 16 + 2u);
}

TEST(SwatchExchangeLibrary, ComponentsOfTheWrongCountAreIgnored) {
    ACColor* color = ACColorCreate(kACColorModelCMYK);
    const double three[3] = {1, 1, 1};
    ACColorSetComponents(color, three, 3);
    // Starting from nines shows that the getter really wrote all four values. They are the zeros
    // of a new colour, so the three offered values were not taken even in part.
    double out[4] = {9, 9, 9, 9};
    ACColorGetComponents(color, out);
    EXPECT_EQ(std::vector<double>(out, out + 4), std::vector<double>(4, 0.0));
    ACColorRelease(color);
}

TEST(SwatchExchangeLibrary, CountsKeepSharedRecordsAlive) {
    _ACPalette* first = ACPaletteCreate();
    _ACPalette* second = ACPaletteCreate();
    ACColor* color = ACColorCreate(kACColorModelLAB);
    ACPaletteAppendColor(first, color);
    ACPaletteAppendColor(second, color);
    ACColorRelease(color);
    // The creator's reference is gone, leaving one for each palette. Releasing the first palette
    // drops only its own, and the colour stays valid in the second.
    EXPECT_EQ(color->refCount, 2);
    ACPaletteRelease(first);
    EXPECT_EQ(color->refCount, 1);
    EXPECT_EQ(second->colors.at(0), color);
    ACPaletteRemoveAllColors(second);
    EXPECT_TRUE(second->colors.empty());
    ACPaletteRelease(second);

    // Releasing null is tolerated but reported. Capturing has to start before the call, and
    // reading the captured text ends it.
    testing::internal::CaptureStderr();
    ACStringRelease(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ACStringRelease - string is NULL\n");
}

TEST(SwatchExchangeLibrary, TextThatCannotBeConvertedIsRefused) {
    // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte, so the text is not
    // valid UTF-8.
    EXPECT_EQ(ACStringCreateWithCString("\xC3\x28", kACStringEncodingUTF8), nullptr);
    // A high surrogate without its partner is accepted as UTF-16 and counted in the length. It has
    // no UTF-8 form, so the refusal comes only on conversion.
    const char16_t lone[] = {u'a', 0xD800, 0};
    ACString* string = ACStringCreateWithCString(reinterpret_cast<const char*>(lone), kACStringEncodingUTF16);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(ACStringGetLength(string), 2);
    EXPECT_EQ(ACStringCopyCString(string, kACStringEncodingUTF8), nullptr);
    // A path that cannot be converted must give no file at all, rather than one opened under a
    // shortened name.
    EXPECT_EQ(ACOpenFile(string, string), nullptr);
    ACStringRelease(string);

    ACString* grun = ACStringCreateWithCString("Grün", kACStringEncodingUTF8);
    char* bytes = ACStringCopyCString(grun, kACStringEncodingUTF8);
    EXPECT_STREQ(bytes, "Grün");
    // "Grün" takes five bytes in UTF-8, so bytes 5 to 8 are the terminator and three more zeros.
    EXPECT_EQ(std::memcmp(bytes + 5, "\0\0\0\0", 4), 0);  // zero-filled past the text
    // The copy is a plain C buffer owned by the caller, so it goes back through free and not
    // through ACStringRelease.
    std::free(bytes);
    ACStringRelease(grun);
}

TEST(SwatchExchangeLibrary, NamesBeyondTheFormatAreRefusedAndNothingIsLeft) {
    // A long name still gets its true block length, which no longer fits 16 bits.
    const auto longName = writeOne(kACColorModelLAB, std::u16string(40000, u'x'), {0.5, 0.5, 0.5});
    ASSERT_TRUE(longName);
    const auto file = AseReader(*longName).read();
    ASSERT_TRUE(file);
    // The block length is a 32-bit field, so 80022 is stored whole, and the name length of 40001
    // with its terminator still fits 16 bits. At 70000 characters the name length no longer does.
    EXPECT_EQ(file->colors.at(0).blockLength, 10 + 80000 + 12u);
    // The name length itself has 16 bits: a longer name cannot be written.
    EXPECT_FALSE(writeOne(kACColorModelLAB, std::u16string(70000, u'x'), {0.5, 0.5, 0.5}));

    _ACPalette* palette = ACPaletteCreate();
    // The palette is empty, so the missing folder is the only thing that can make this write fail.
    ACString* nowhere = ACStringCreateWithCString("/nonexistent/folder/x.ase", kACStringEncodingUTF8);
    EXPECT_FALSE(WriteSwatchExchangeFile(palette, nowhere));
    ACStringRelease(nowhere);
    ACPaletteRelease(palette);
}

// --- The XML documents through libxml2 ----------------------------------------------------------
class XmlDocument {
public:
    // A document that does not parse leaves a null pointer, which wellFormed() reports. The
    // options keep libxml2 off the network and silent, and since none asks for external DTDs, the
    // cgats_data.dtd named by the Quark export need not exist.
    explicit XmlDocument(const Data& bytes)
        : doc_(xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), "export.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
    ~XmlDocument() {
        if (doc_) xmlFreeDoc(doc_);
    }
    // The object owns the parsed tree, and a copy would free it a second time.
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool wellFormed() const { return doc_ != nullptr; }
    // The string value of an XPath expression.
    std::string value(const char* expression) const {
        // Callers check wellFormed() first. A node set gives the text of its first node, a number
        // its decimal form such as "2", and an expression that matches nothing an empty string.
        xmlXPathContextPtr context = xmlXPathNewContext(doc_);
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression, context);
        xmlChar* string = xmlXPathCastToString(result);
        // The text is copied before xmlFree releases libxml2's own buffer.
        std::string out = reinterpret_cast<const char*>(string);
        xmlFree(string);
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        return out;
    }

private:
    xmlDocPtr doc_;
};

// The three quarters of a second show that the exports drop the fraction: rounding would give
// 16:00:01.
const Date kCreated = Date::fromUnixSeconds(1765555200.75);  // 2025-12-12 16:00:00 UTC

TEST(PaletteExport, QuarkLibraryIsOneLineOfCGATS) {
    // The null entry must neither make a row nor count in number_of_sets, which stays at 2.
    const PaletteColors colors = {guideColor("123 C", {50, -20, 30}), nullptr,
                                  guideColor("HC 1/2", {95.5, 0.125, -3}, {}, "VELTORA & Co")};
    // The palette name is percent-encoded in file_descriptor but plain in ui_spec, and the
    // identifier is the first four characters of the uuid. Each sample name is company, space and
    // number, encoded as a whole; Lab values have six decimals, with L not divided by 100.
    const std::string expected =
        "<?xml version=\"1.0\"?><!DOCTYPE cgats17 SYSTEM \"cgats_data.dtd\">"
        "<cgats17 std_version=\"1.0\" dtd_version=\"1.0\"><cgats17.preamble><standard>CGATS.17</standard>"
        "<originator>VELTORA 2026</originator><file_descriptor>Spring%20Walls</file_descriptor>"
        "<created date=\"2025-12-12 16:00:00 +0000\">2025-12-12 16:00:00 +0000</created></cgats17.preamble>"
        "<cgats17.data_section><cgats17.data_section_header><manufacturer>VELT</manufacturer>"
        "<comment>Quark Format defines the UI and identifiers for Library</comment><quark_format>"
        "<library_identifier>3F2A</library_identifier><default_color_space>LAB </default_color_space>"
        "<color_usage_recommendation>1</color_usage_recommendation><ui_spec>Spring Walls.cui</ui_spec>"
        "</quark_format></cgats17.data_section_header><cgats17.data_section_data>"
        "<number_of_fields>4</number_of_fields><data_format><field_info pos=\"1\" name=\"SAMPLE_ID\"/>"
        "<field_info pos=\"2\" name=\"LAB_L\"/><field_info pos=\"3\" name=\"LAB_A\"/>"
        "<field_info pos=\"4\" name=\"LAB_B\"/></data_format><number_of_sets>2</number_of_sets><table>"
        "<tr><td>VELTORA%20123%20C</td><td>50.000000</td><td>-20.000000</td><td>30.000000</td></tr>"
        "<tr><td>VELTORA%20%26%20Co%20HC%201%2F2</td><td>95.500000</td><td>0.125000</td><td>-3.000000</td></tr>"
        "</table></cgats17.data_section_data></cgats17.data_section></cgats17>";
    const Data quark = paletteDataInQuarkFormat("Spring Walls", "3F2A9C1E-0000", colors, kCreated);
    EXPECT_EQ(text(quark), expected);
    const XmlDocument doc(quark);
    ASSERT_TRUE(doc.wellFormed());
    EXPECT_EQ(doc.value("count(//table/tr)"), "2");
    // Percent codes mean nothing to XML, so the parser returns them as written.
    EXPECT_EQ(doc.value("//table/tr[2]/td[1]"), "VELTORA%20%26%20Co%20HC%201%2F2");

    // An empty palette declares no sets and has an empty table.
    const XmlDocument empty(paletteDataInQuarkFormat("Empty", "AB", {}, kCreated));
    ASSERT_TRUE(empty.wellFormed());
    EXPECT_EQ(empty.value("string(//number_of_sets)"), "0");
    EXPECT_EQ(empty.value("count(//table/*)"), "0");
    // A uuid shorter than four characters is used whole.
    EXPECT_EQ(empty.value("string(//library_identifier)"), "AB");
}

TEST(PaletteExport, PaletteNamesAreEncodedOrEscapedButReadBackVerbatim) {
    for (const std::string name : {"Tom & Jerry's <best>", "a \"quoted\" name", "100% [blue]!", "Grün, rot"}) {
        const XmlDocument quark(paletteDataInQuarkFormat(name, "0123", {guideColor("N", {1, 2, 3})}, kCreated));
        ASSERT_TRUE(quark.wellFormed()) << name;
        EXPECT_EQ(*URLDecodedString(quark.value("string(//file_descriptor)")), name);
        // The percent sign is left out of this list because the encoded text is itself made of
        // percent codes.
        EXPECT_EQ(quark.value("string(//file_descriptor)").find_first_of(" !*'();:@&=+$,/?#[]"), std::string::npos);
        // Here the name is only escaped for XML, so the parser alone restores it, without URL
        // decoding.
        EXPECT_EQ(quark.value("string(//ui_spec)"), name + ".cui");

        // The name doubles as the colour's number, which tests escaping in the attributes of both
        // elements.
        const XmlDocument list(paletteDataInVeltoraRadezazUdavorFormat(name, {guideColor(name, {1, 2, 3})}, kCreated));
        ASSERT_TRUE(list.wellFormed()) << name;
        EXPECT_EQ(list.value("string(/data/library/@name)"), name);
        EXPECT_EQ(list.value("string(/data/library/color/@name)"), name);
    }
}

TEST(PaletteExport, CorelPaletteHasCarriageReturnLines) {
    // Lines end in a lone carriage return, the last one included, and the header is written even
    // when there are no rows.
    EXPECT_EQ(text(paletteDataInCorelFormat({})), "ROWS 0\rCOLS 1\rWIDTH 140\rHEIGHT 30\rTEXTHEIGHT 12\rSPACING 1\r");
    // This format has no Lab values, so they stay at zero. The second colour checks that
    // single-digit components are not padded and that its own company name is used.
    const PaletteColors colors = {guideColor("123 C", {}, {255, 128, 0}), nullptr,
                                  guideColor("Grün 7", {}, {0, 9, 10}, "Maker")};
    EXPECT_EQ(text(paletteDataInCorelFormat(colors)),
              "ROWS 2\rCOLS 1\rWIDTH 140\rHEIGHT 30\rTEXTHEIGHT 12\rSPACING 1\r"
              "R:255, G:128, B:0  VELTORA 123 C\rR:0, G:9, B:10  Maker Grün 7\r");
}

TEST(PaletteExport, ColourListRepeatsTheSRGBValuesAsAdobeRGB) {
    // The author attribute is taken from this variable, so it has to be set before the export
    // runs.
    setenv("MYVELTORA_DEVICE_NAME", "Studio", 1);
    // 12, 200 and 7 are 0C, C8 and 07 in hexadecimal, so RGB and HTML agree. The leading "#" is
    // dropped on export.
    const PaletteColors colors = {guideColor("123 C", {50, -20, 30}, {12, 200, 7}, "VELTORA", "#0CC807")};
    const Data list = paletteDataInVeltoraRadezazUdavorFormat("Walls", colors, kCreated);
    EXPECT_EQ(text(list),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>\n"
              "\t<library name=\"Walls\" swatch=\"\" author=\"Studio\" lock=\"0\" date=\"2025-12-12 16:00:00 +0000\" "
              "designer=\"\" client=\"\" project=\"\">\n"
              "\t\t<color page=\"0\" row=\"0\" order=\"0\" name=\"123 C\" L=\"0.000000\" a=\"0.000000\" b=\"0.000000\" "
              "C=\"0.000000\" h=\"0.000000\" notes=\"\" isVeltora=\"1\" library=\"\">\n"
              "\t\t\t<sRGB R=\"12\" G=\"200\" B=\"7\" HTML=\"0CC807\"/>\n"
              "\t\t\t<AdobeRGB R=\"12\" G=\"200\" B=\"7\" HTML=\"0CC807\"/>\n"
              "\t\t</color>\n\t</library>\n</data>\n");
    const XmlDocument doc(list);
    ASSERT_TRUE(doc.wellFormed());
    for (const char* attribute : {"R", "G", "B", "HTML"}) {
        const std::string srgb = std::string("string(//sRGB/@") + attribute + ")";
        const std::string adobe = std::string("string(//AdobeRGB/@") + attribute + ")";
        // A missing attribute would read as an empty string on both sides and pass here; the exact
        // text above is what proves that the attributes exist.
        EXPECT_EQ(doc.value(srgb.c_str()), doc.value(adobe.c_str())) << attribute;
    }

    const XmlDocument empty(paletteDataInVeltoraRadezazUdavorFormat("Empty", {}, kCreated));
    ASSERT_TRUE(empty.wellFormed());
    // An empty palette still has its library element, just without colours.
    EXPECT_EQ(empty.value("count(/data/library)"), "1");
    EXPECT_EQ(empty.value("count(//color)"), "0");
}

}  // namespace
}  // namespace mv
