#pragma once
// One colour of a guide as a value: its Lab (D50), LCh and 8-bit sRGB values, its identity in its
// guide (the reference {"fdid", "dbid"}), the texts printed beside its chip and its colour-name
// family. Guides make and fill colours (CLLibrary); two colours are equal exactly when their
// references are. The screen colour comes from the colour's Lab representation through the
// calibrated display profile, once per colour and display profile.

#include "colormodel/profile/CLColorRep.h"
#include "engine/api/ColorEngine.h"
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mv {

class CGContext;
class CLLibrary;

class CLColor : public std::enable_shared_from_this<CLColor> {
public:
    CLColor() = default;  // zero values, database identifier, book order and row −1
    CLColor(const CLColor&) = delete;
    CLColor& operator=(const CLColor&) = delete;
    static std::shared_ptr<CLColor> initEmptyWithNumber(std::string number, std::string company);

    const LabTriple* veltoraLabD502() const { return &lab_; }
    const LChTriple* veltoraLch() const { return &lch_; }
    const int* veltorasRGB() const { return sRGB_; }
    void setVeltoraLabD502(const double* lab) { lab_ = {lab[0], lab[1], lab[2]}; }
    void setVeltoraLCh(const double* lch) { lch_ = {lch[0], lch[1], lch[2]}; }
    void setVeltorasRGB(const int* rgb) { std::copy(rgb, rgb + 3, sRGB_); }
    int veltorasRGBRed() const { return sRGB_[0]; }
    int veltorasRGBGreen() const { return sRGB_[1]; }
    int veltorasRGBBlue() const { return sRGB_[2]; }

    // The guide's identifier; empty stands for none.
    std::string veltoraFandeckIdentifier;
    int veltoraDatabaseIdentifier = -1;
    int veltoraBookOrder = -1;
    std::string veltoraCompanyName;
    std::string veltoraNumber;
    std::string veltoraName;
    std::string veltoraPageName;
    int veltoraRow = -1;  // the 1-based page number the guide reports
    bool veltoraIsSpacer = false;
    int veltoraCentroidNumber = 0;
    int veltoraCentroidGroup = 0;
    std::string veltoraHTML;  // RRGGBB
    bool isEmpty = false;

    // Equal references; a colour without a guide identifier equals no colour, itself included.
    bool isEqual(const CLColor* other) const;
    size_t hash() const { return static_cast<unsigned>(veltoraDatabaseIdentifier); }
    std::string description() const;
    double deltaEWithColor(const CLColor& other) const;

    // Representations: one Lab representation for a guide colour, plus one screen
    // representation per display profile asked for.
    std::vector<std::shared_ptr<CLColorRep>> representations() const;
    void addRepresentation(std::shared_ptr<CLColorRep> representation);  // null is ignored
    void addRepresentations(const std::vector<std::shared_ptr<CLColorRep>>& representations);
    std::shared_ptr<CLColorRep> representationWithProfile(const CLProfile* profile) const;
    void removeRepresentationWithProfiles(const CLProfile* profile);
    std::shared_ptr<CLColorRep> representationWithColorSpace(int32_t colorSpace, bool canUseProfile = true) const;
    // Keeps only the first Lab representation when there is more than one.
    void purge();

    // The colour for the screen: through the calibrated display profile (ICC-absolute
    // colorimetric from the default Lab profile) when one is set, else the plain sRGB values.
    std::shared_ptr<CLColorRep> representationForScreenDrawing();
    // Forgets the Lab-to-screen transform that colours and guides share (DisplayTransform).
    static void clearScreenTransform();
    // Fills the rectangle with the screen colour, the context's state kept; nothing without one.
    void fillRect(CGRect rect, CGContext& context);
    std::shared_ptr<UIColor> sRGBUIColor() const;  // no profile
    std::shared_ptr<const CGPDFDocument> pdfRepresentationForScreen();

    // Monochromatic, near neighbour, far neighbour, triadic ([this, match, match]) and
    // complement ([this, match]); a match not found is null.
    std::vector<std::vector<std::shared_ptr<CLColor>>> calculateHarmoniesInLibrary(const std::shared_ptr<CLLibrary>& guide);
    std::vector<std::shared_ptr<CLColor>> calculateMonochromaticHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide);
    std::vector<std::shared_ptr<CLColor>> calculateNearNeighborHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide);
    std::vector<std::shared_ptr<CLColor>> calculateFarNeighborHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide);
    std::vector<std::shared_ptr<CLColor>> calculateTriadicHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide);
    std::vector<std::shared_ptr<CLColor>> calculateComplementHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide);
    std::vector<std::vector<std::shared_ptr<CLColor>>> harmonies();
    // The nearest colour of this colour's family in every other guide of the list, in list order.
    std::vector<std::shared_ptr<CLColor>> calculateCrossReferences();
    std::vector<std::shared_ptr<CLColor>> crossReferences() { return calculateCrossReferences(); }

private:
    using TwoColourHarmony = void (*)(const LabTriple*, LabTriple*, LabTriple*);
    std::vector<std::shared_ptr<CLColor>> twoColourHarmony(TwoColourHarmony harmony,
                                                           const std::shared_ptr<CLLibrary>& guide);
    std::shared_ptr<CLColor> match(const std::shared_ptr<CLLibrary>& guide, const LabTriple& lab);

    LabTriple lab_{};
    LChTriple lch_{};
    int sRGB_[3] = {0, 0, 0};
    mutable std::mutex representationsMutex_;
    std::vector<std::shared_ptr<CLColorRep>> representations_;
};

}  // namespace mv
