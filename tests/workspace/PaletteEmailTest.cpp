// The palette e-mail's body from small templates that show every placeholder: the slots, the
// colour blocks, the photo and the place.
#include "workspace/PaletteEmail.h"

#include "platform/foundation/Base64.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

// The guide identifier is one no guide is meant to have, and the bodies expected below show the
// guide's place, between the second and third bars, as empty text.
std::shared_ptr<CLColor> colour(std::string number, std::string name, std::string html, std::array<int, 3> rgb,
                                LabTriple lab) {
    auto c = std::make_shared<CLColor>();
    c->veltoraFandeckIdentifier = "no-such-guide";
    c->veltoraDatabaseIdentifier = 1;
    c->veltoraCompanyName = "VELTORA";
    c->veltoraNumber = std::move(number);
    c->veltoraName = std::move(name);
    c->veltoraHTML = std::move(html);
    c->setVeltorasRGB(rgb.data());
    const double values[3] = {lab.L, lab.a, lab.b};
    c->setVeltoraLabD502(values);
    return c;
}

// The first text is the body, the second fills a slot that has a colour and the third a slot
// without one. Brackets and braces around the placeholders let a test see where each insertion
// starts and ends, even an empty one.
const PaletteEmailTemplates kTemplates{
    "[1 XXHTML1XX XXCOLOR1XX][2 XXHTML2XX XXCOLOR2XX][3 XXHTML3XX XXCOLOR3XX][4 XXHTML4XX XXCOLOR4XX]"
    "[5 XXHTML5XX XXCOLOR5XX]{XXIMAGEDATAXX}{XXXTRACTEDXX}{XXLOCATIONXX}",
    "(XXHTMLCOLORXX|XXCOLORNAMEXX|XXFANDECKXX|RGBR,RGBG,RGBB|LABL,LABA,LABB)",
    "(empty)",
};

TEST(PaletteEmail, SlotsFillInOrderAndEmptySlotsAreWhite) {
    // The HTML value comes once with its # and once without; both print without it. The Lab values
    // exercise rounding to two decimals: 20.126 gives 20.13, 4.004 gives 4.00 and -0.005 gives
    // -0.01.
    const CLColorList two = {colour("12-3456", "Sea Mist", "#1A2B3C", {26, 43, 60}, {50, -1.5, 20.126}),
                             colour("99-0001", "", "0A0B0C", {10, 11, 12}, {4.004, 0, -0.005})};
    // An empty name still leaves the space after the number. With no place and no photo, the
    // photo's sentence is left out too, so all three braces stay empty.
    EXPECT_EQ(paletteEmailBody(two, "", kTemplates, nullptr),
              "[1 1A2B3C (1A2B3C|VELTORA 12-3456 Sea Mist||26,43,60|50.00,-1.50,20.13)]"
              "[2 0A0B0C (0A0B0C|VELTORA 99-0001 ||10,11,12|4.00,0.00,-0.01)]"
              "[3 FFFFFF (empty)][4 FFFFFF (empty)][5 FFFFFF (empty)]{}{}{}");
}

TEST(PaletteEmail, InsertedTextsAreNeverSearchedAgainAndAreEscaped) {
    // Names that spell placeholders stay as they are; markup in names and places stays text.
    const CLColorList named = {colour("RGBR", "LABA & <b>XXCOLOR2XX</b>", "LABL00", {1, 2, 3}, {1, 2, 3})};
    const std::string body = paletteEmailBody(named, "at XXHTML3XX", kTemplates, nullptr);
    // No inserted text holds a closing bracket, so the first one ends slot 1 and the cut isolates
    // that slot.
    EXPECT_EQ(body.substr(0, body.find(']') + 1),
              "[1 LABL00 (LABL00|VELTORA RGBR LABA &amp; &lt;b&gt;XXCOLOR2XX&lt;/b&gt;||1,2,3|1.00,2.00,3.00)]");
    EXPECT_NE(body.find("[2 FFFFFF (empty)]"), std::string::npos);
    EXPECT_NE(body.find("{at XXHTML3XX}"), std::string::npos);
    // One pass from left to right: RGBR matches at the start and uses up the second R, so the GBB
    // left over is no placeholder. Replacing RGBB first would give RGBz instead.
    EXPECT_EQ(replacingPlaceholders("RGBRGBB", {{"RGBR", "x"}, {"RGBG", "y"}, {"RGBB", "z"}}), "xGBB");
    EXPECT_EQ(replacingPlaceholders("XXHTML1XX XXHTMLCOLORXX", {{"XXHTML1XX", "a"}, {"XXHTMLCOLORXX", "b"}}), "a b");
}

TEST(PaletteEmail, ThePhotoComesWithItsSentenceOnlyWhenGiven) {
    // The source is deliberately not square, so the equal sides checked below must come from the
    // e-mail's own drawing.
    UIGraphicsBeginImageContextWithOptions({300, 200}, true, 1);
    UIGraphicsGetCurrentContext()->setFillColor(QColor(200, 30, 30));
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 300, 200));
    auto photo = UIGraphicsGetImageFromCurrentImageContext();
    // The image has to be taken before this call, which removes the context it is read from.
    UIGraphicsEndImageContext();
    ASSERT_TRUE(photo);
    const std::string body = paletteEmailBody({}, "", kTemplates, photo.get());
    const std::string start = "{<img src=\"data:image/jpg;base64,";
    // With no colours, the first brace in the body is the one before the image data, so the tag
    // must follow it directly. This also makes the offsets used for the cut valid.
    ASSERT_EQ(body.find(start), body.find('{'));
    const size_t end = body.find("\" width=\"210\" border=\"0\">}");
    ASSERT_NE(end, std::string::npos);
    std::string base64 = body.substr(body.find(start) + start.size(), end - body.find(start) - start.size());
    std::erase(base64, '\n');
    const auto jpeg = dataFromBase64String(base64);
    ASSERT_TRUE(jpeg);
    auto decoded = UIImage::imageWithData(*jpeg);
    ASSERT_TRUE(decoded);
    // A 210-point square, drawn at the screen's scale.
    EXPECT_EQ(decoded->size().width, decoded->size().height);
    // Widths of 210 or 420 pass; 315 would leave 105.
    EXPECT_EQ(int(decoded->size().width) % 210, 0);
    EXPECT_NE(body.find(std::string("{") + kPaletteEmailExtractedText + "}"), std::string::npos);
}

TEST(PaletteEmail, ThePlaceIsOneLineWithItsMapLink) {
    auto palette = CLUserLibrary::create();
    EXPECT_EQ(paletteEmailPlaceBlock(*palette), "");
    palette->setLocation({48.137154, 11.576124});
    // The n after \xBC is not a hex digit, so it ends the escape. The line break must come out as
    // a comma and a space, and the UTF-8 bytes unchanged.
    palette->setAddressString("Marienplatz 8\n80331 M\xC3\xBCnchen & <Bayern>");
    const std::string block = paletteEmailPlaceBlock(*palette);
    EXPECT_NE(block.find(" This palette was tagged at Marienplatz 8, 80331 M\xC3\xBCnchen &amp; &lt;Bayern&gt;. "),
              std::string::npos)
        << block;
    const std::string link = "href=\"http://maps.veltora.com/?ll=48.137154,11.576124\"";
    EXPECT_EQ(block.find(link), block.find("href"));
    // A first and a last position that differ prove the link occurs at least twice. This also
    // covers a missing link, where the check above would compare npos with npos if there were no
    // href at all.
    EXPECT_NE(block.rfind(link), block.find(link));
    EXPECT_NE(block.find("width=\"25\" align=\"left\" border=\"0\""), std::string::npos);
    EXPECT_NE(block.find("style=\"color:#008CD6;\"><font style=\"color:#008CD6;\">See map</font></a>"), std::string::npos);
}

}  // namespace
}  // namespace mv
