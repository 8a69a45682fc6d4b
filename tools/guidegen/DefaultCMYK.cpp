/*
 * Fills a table that maps colour numbers to whole ink percentages. Both profiles and the transform
 * between them are set up before the database is touched, so a problem with them leaves an
 * existing file at path as it was.
 */
#include "DefaultCMYK.h"

#include <cmath>

#include "colormodel/database/SLDatabase.h"
#include "colormodel/profile/CLColorRep.h"
#include "colormodel/profile/CLTransform.h"

namespace mv::guidegen {

bool writeDefaultCMYK(const std::string& path, const std::vector<Guide>& guides, const std::filesystem::path& labProfile,
                      const std::filesystem::path& cmykProfile, std::string& error) {
    Error profileError;
    const auto lab = CLProfile::initWithFilename(labProfile, &profileError);
    // The second profile is opened only after the first succeeded, so profileError describes the
    // one that failed.
    const auto cmyk = lab ? CLProfile::initWithFilename(cmykProfile, &profileError) : nullptr;
    if (!lab || !cmyk) {
        error = profileError.localizedDescription();
        return false;
    }
    const auto separation = CLTransform::initWithInputProfile(lab, cmyk, kDefaultCMYKIntent);
    // The colour space is checked because the rows below read four channels from each result.
    if (!separation || cmyk->colorSpace() != IccSignature("CMYK")) {
        error = "no Lab to CMYK transform from " + labProfile.string() + " to " + cmykProfile.string();
        return false;
    }
    return writeDatabaseFile(
        path,
        [&](SLDatabase& db) {
            bool ok = db.executeUpdate("CREATE TABLE cmyk(number TEXT, c INTEGER, m INTEGER, y INTEGER, k INTEGER)") &&
                      db.executeUpdate("CREATE INDEX cmykNumber ON cmyk(number)");
            for (const Guide& guide : guides) {
                for (const GuideColour& colour : guide.colours) {
                    // Scales Lab to the 0..1 range of the transform's input: L by 100, a and b
                    // shifted by 128 and divided by 255. Lab 50, 0, 0 becomes 0.5, 0.502, 0.502.
                    const float encoded[3] = {float(colour.lab[0] / 100), float((colour.lab[1] + 128) / 255),
                                              float((colour.lab[2] + 128) / 255)};
                    const auto ink = separation->transformColorRep(*CLColorRep::initWithCoordinates(encoded, lab));
                    if (!ink) return false;
                    // Rounds to the nearest percent, so 0.456 is stored as 46.
                    const auto percent = [&ink](int channel) { return std::lround(ink->coordinates()[channel] * 100); };
                    ok = ok && db.executeUpdate("INSERT INTO cmyk(number, c, m, y, k) VALUES (?, ?, ?, ?, ?)",
                                                colour.number, percent(0), percent(1), percent(2), percent(3));
                }
            }
            return ok;
        },
        error);
}

}  // namespace mv::guidegen
