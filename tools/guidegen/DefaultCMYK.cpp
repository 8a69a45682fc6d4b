#include "DefaultCMYK.h"

#include <cmath>

#include "SampleGuides.h"
#include "colormodel/database/SLDatabase.h"

namespace mv::guidegen {

bool writeDefaultCMYK(const std::string& path, const std::vector<Guide>& guides, std::string& error) {
    return writeDatabaseFile(
        path,
        [&guides](SLDatabase& db) {
            bool ok = db.executeUpdate("CREATE TABLE cmyk(number TEXT, c INTEGER, m INTEGER, y INTEGER, k INTEGER)") &&
                      db.executeUpdate("CREATE INDEX cmykNumber ON cmyk(number)");
            for (const Guide& guide : guides) {
                for (const GuideColour& colour : guide.colours) {
                    const auto cmyk = colour.cmyk ? *colour.cmyk : referenceCMYK(colour.rgb);
                    ok = ok && db.executeUpdate("INSERT INTO cmyk(number, c, m, y, k) VALUES (?, ?, ?, ?, ?)",
                                                colour.number, std::lround(cmyk[0]), std::lround(cmyk[1]),
                                                std::lround(cmyk[2]), std::lround(cmyk[3]));
                }
            }
            return ok;
        },
        error);
}

}  // namespace mv::guidegen
