/*
 * Compares colours, keeps their representations, draws them on screen and finds related colours in
 * guides. The representations sit in one list behind a mutex, and representationForScreenDrawing
 * serves from that list or derives an entry and adds it; fillRect and the PDF both go through it.
 * Harmonies and cross references work from the stored Lab value instead: the engine computes
 * target values, and match looks for the nearest colour in a guide. Harmony results include the
 * colour itself, so it must be owned by a shared_ptr.
 */
#include "colormodel/CLColor.h"

#include "colormodel/CLLibrary.h"
#include "colormodel/profile/DisplayTransform.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Context.h"

namespace mv {

// Only the texts and the flag are set. Without a guide identifier the result equals no colour, and
// it starts with no representations and with zero Lab and sRGB values.
std::shared_ptr<CLColor> CLColor::initEmptyWithNumber(std::string number, std::string company) {
    auto color = std::make_shared<CLColor>();
    color->veltoraNumber = std::move(number);
    color->veltoraCompanyName = std::move(company);
    color->isEmpty = true;
    return color;
}

bool CLColor::isEqual(const CLColor* other) const {
    // Two default colours share an empty guide identifier and the database identifier -1; the
    // check for empty keeps them from counting as equal.
    return other && !veltoraFandeckIdentifier.empty() && veltoraFandeckIdentifier == other->veltoraFandeckIdentifier &&
           veltoraDatabaseIdentifier == other->veltoraDatabaseIdentifier;
}

std::string CLColor::description() const {
    return stringWithFormat("CLColor <%p> { %s }", static_cast<const void*>(this), veltoraNumber.c_str());
}

double CLColor::deltaEWithColor(const CLColor& other) const {
    // Reads the stored Lab values, so adding or purging representations does not change the
    // difference.
    return CalculateDeltaE(&lab_, &other.lab_);
}

std::vector<std::shared_ptr<CLColorRep>> CLColor::representations() const {
    std::lock_guard guard(representationsMutex_);
    // Returns a copy of the list made under the lock, so callers can go through it while other
    // threads add or remove entries.
    return representations_;
}

void CLColor::addRepresentation(std::shared_ptr<CLColorRep> representation) {
    if (!representation) return;
    std::lock_guard guard(representationsMutex_);
    // Duplicates are not filtered out. The lookups go from the front, so the earliest matching
    // entry wins.
    representations_.push_back(std::move(representation));
}

void CLColor::addRepresentations(const std::vector<std::shared_ptr<CLColorRep>>& representations) {
    // addRepresentation takes the lock for each entry. Holding it here as well would deadlock, as
    // std::mutex is not recursive.
    for (const auto& representation : representations) addRepresentation(representation);
}

std::shared_ptr<CLColorRep> CLColor::representationWithProfile(const CLProfile* profile) const {
    if (!profile) return nullptr;
    std::lock_guard guard(representationsMutex_);
    for (const auto& representation : representations_)
        if (profile->isEqual(representation->profile().get())) return representation;
    return nullptr;
}

void CLColor::removeRepresentationWithProfiles(const CLProfile* profile) {
    if (!profile) return;
    std::lock_guard guard(representationsMutex_);
    // At most one representation goes per call, the first that matches.
    const auto found = std::find_if(representations_.begin(), representations_.end(), [&](const auto& representation) {
        return profile->isEqual(representation->profile().get());
    });
    if (found != representations_.end()) representations_.erase(found);
}

// Passing false for canUseProfile skips entries tied to a profile, so that a display's RGB values
// are not taken for the plain sRGB ones.
std::shared_ptr<CLColorRep> CLColor::representationWithColorSpace(int32_t colorSpace, bool canUseProfile) const {
    std::lock_guard guard(representationsMutex_);
    for (const auto& representation : representations_)
        if (representation->colorSpace() == colorSpace && (canUseProfile || !representation->profile()))
            return representation;
    return nullptr;
}

void CLColor::purge() {
    std::lock_guard guard(representationsMutex_);
    // A single entry stays whatever its colour space. With more entries and no Lab among them, the
    // list ends up empty.
    if (representations_.size() <= 1) return;
    std::vector<std::shared_ptr<CLColorRep>> kept;
    for (const auto& representation : representations_)
        if (representation->colorSpace() == int32_t(IccSignature("Lab "))) {
            kept.push_back(representation);
            break;
        }
    representations_ = std::move(kept);
}

// The helpers called here lock the mutex themselves, so it must not be held across them.
std::shared_ptr<CLColorRep> CLColor::representationForScreenDrawing() {
    if (const auto display = CLProfile::calibratedDisplayProfile()) {
        // The search is by profile, so after a change of display the colour gets a further entry
        // and the old one stays until it is removed or purged.
        if (auto existing = representationWithProfile(display.get())) return existing;
        const auto transform = DisplayTransform::forDisplayProfile(display);
        const auto lab = representationWithColorSpace(int32_t(IccSignature("Lab ")));
        // There is no fallback to sRGB once a display profile is set: a colour without a Lab
        // representation yields null, and fillRect then draws nothing.
        if (!transform || !lab) return nullptr;
        auto screen = transform->transformColorRep(*lab);
        // A null result is not stored, so the next call tries the transform again.
        addRepresentation(screen);
        return screen;
    }
    if (auto plain = representationWithColorSpace(int32_t(IccSignature("RGB ")), false)) return plain;
    // Brings 0 to 255 into 0 to 1, so 51 becomes 0.2. The lookup above comes first, so sRGB values
    // set after this entry is stored do not reach it.
    const float rgb[3] = {float(sRGB_[0]) / 255.0f, float(sRGB_[1]) / 255.0f, float(sRGB_[2]) / 255.0f};
    auto plain = CLColorRep::initWithCoordinates(rgb, int32_t(IccSignature("RGB ")));
    addRepresentation(plain);
    return plain;
}

void CLColor::clearScreenTransform() {
    // Representations already stored in colours stay and are still found by their profile; only
    // later conversions need a new transform.
    DisplayTransform::invalidate();
}

void CLColor::fillRect(CGRect rect, CGContext& context) {
    const auto screen = representationForScreenDrawing();
    const auto color = screen ? screen->cgColor() : nullptr;
    // Leaves before the state is saved, so saves and restores stay paired.
    if (!color) return;
    context.saveGState();
    context.setFillColor(color.get());
    context.fillRect(rect);
    context.restoreGState();
}

std::shared_ptr<UIColor> CLColor::sRGBUIColor() const {
    return UIColor::colorWithRed(float(sRGB_[0]) / 255.0f, float(sRGB_[1]) / 255.0f, float(sRGB_[2]) / 255.0f, 1.0f);
}

std::shared_ptr<const CGPDFDocument> CLColor::pdfRepresentationForScreen() {
    const auto screen = representationForScreenDrawing();
    if (!screen) return nullptr;
    // An empty number is handed on as no value rather than as empty text.
    return screen->pdfDocumentWithNumber(veltoraNumber.empty() ? std::nullopt : std::optional(veltoraNumber));
}

std::shared_ptr<CLColor> CLColor::match(const std::shared_ptr<CLLibrary>& guide, const LabTriple& lab) {
    return CLLibrary::bestMatchingColorInLibrary(guide, &lab, this);
}

// Serves the harmonies whose engine function fills two Lab values. The list has three entries with
// this colour first, and a failed match keeps its place as null, so positions keep their meaning.
std::vector<std::shared_ptr<CLColor>> CLColor::twoColourHarmony(TwoColourHarmony harmony,
                                                                const std::shared_ptr<CLLibrary>& guide) {
    LabTriple first{}, second{};
    harmony(&lab_, &first, &second);
    return {shared_from_this(), match(guide, first), match(guide, second)};
}

std::vector<std::shared_ptr<CLColor>> CLColor::calculateMonochromaticHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide) {
    return twoColourHarmony(CalculateMonochromaticHarmony, guide);
}

std::vector<std::shared_ptr<CLColor>> CLColor::calculateNearNeighborHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide) {
    return twoColourHarmony(CalculateNearNeighborHarmony, guide);
}

std::vector<std::shared_ptr<CLColor>> CLColor::calculateFarNeighborHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide) {
    return twoColourHarmony(CalculateFarNeighborHarmony, guide);
}

std::vector<std::shared_ptr<CLColor>> CLColor::calculateTriadicHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide) {
    return twoColourHarmony(CalculateTriadicHarmony, guide);
}

std::vector<std::shared_ptr<CLColor>> CLColor::calculateComplementHarmonyInLibrary(const std::shared_ptr<CLLibrary>& guide) {
    // The complement has a single target value, so its function does not fit twoColourHarmony and
    // the list has two entries.
    LabTriple complement{};
    CalculateComplementHarmony(&lab_, &complement);
    return {shared_from_this(), match(guide, complement)};
}

std::vector<std::vector<std::shared_ptr<CLColor>>> CLColor::calculateHarmoniesInLibrary(const std::shared_ptr<CLLibrary>& guide) {
    // Nine searches in all: two for each of the first four harmonies and one for the complement.
    // Nothing is cached, so each call repeats them.
    return {calculateMonochromaticHarmonyInLibrary(guide), calculateNearNeighborHarmonyInLibrary(guide),
            calculateFarNeighborHarmonyInLibrary(guide), calculateTriadicHarmonyInLibrary(guide),
            calculateComplementHarmonyInLibrary(guide)};
}

std::vector<std::vector<std::shared_ptr<CLColor>>> CLColor::harmonies() {
    return calculateHarmoniesInLibrary(CLLibrary::veltoraFandeckWithIdentifier(veltoraFandeckIdentifier));
}

std::vector<std::shared_ptr<CLColor>> CLColor::calculateCrossReferences() {
    std::vector<std::shared_ptr<CLColor>> references;
    for (const auto& guide : CLLibrary::veltoraFandecks()) {
        // The colour's own guide is left out, since the colour would be compared with itself
        // there.
        if (guide->identifier() == veltoraFandeckIdentifier) continue;
        // Guides without a match are dropped, unlike the null entries in harmonies, so a position
        // here does not tell the guide: five guides, one of them its own and one without a match,
        // give three entries.
        if (auto found = match(guide, lab_)) references.push_back(std::move(found));
    }
    return references;
}

}  // namespace mv
