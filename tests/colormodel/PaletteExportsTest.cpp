// A palette's exports are the export writers' output for its name, uuid and colours.
#include "PaletteFixtures.h"
#include "colormodel/exports/PaletteExports.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(PaletteExports, APaletteExportsItsNameUuidAndColours) {
    auto palette = CLUserLibrary::create();
    palette->setName("Harbour & Sky");
    for (int dbid : {5, 60, 61}) palette->addUserColor(test::entryFor("myveltora.hue-circle", dbid));
    const auto colors = palette->colors();
    ASSERT_EQ(colors.size(), 3u);

    EXPECT_EQ(palette->dataInAdobeSwatchExchangeFormat(), paletteDataInAdobeSwatchExchangeFormat(colors));
    EXPECT_EQ(palette->dataInCorelFormat(), paletteDataInCorelFormat(colors));
    // The two XML documents carry the time of writing: equal to a run just before or just after.
    const Data quarkBefore = paletteDataInQuarkFormat(palette->name(), palette->uuid(), colors);
    const Data quark = palette->dataInQuarkFormat();
    EXPECT_TRUE(quark == quarkBefore || quark == paletteDataInQuarkFormat(palette->name(), palette->uuid(), colors));
    const Data listBefore = paletteDataInVeltoraRadezazUdavorFormat(palette->name(), colors);
    const Data list = palette->dataInVeltoraRadezazUdavorFormat();
    EXPECT_TRUE(list == listBefore || list == paletteDataInVeltoraRadezazUdavorFormat(palette->name(), colors));
    EXPECT_NE(std::string(list.begin(), list.end()).find(colors[1]->veltoraNumber), std::string::npos);
}

}  // namespace
}  // namespace mv
