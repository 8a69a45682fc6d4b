#include "colormodel/CLColor.h"

#include "colormodel/CLLibrary.h"
#include "platform/foundation/StringFormat.h"

namespace mv {

std::shared_ptr<CLColor> CLColor::initEmptyWithNumber(std::string number, std::string company) {
    auto color = std::make_shared<CLColor>();
    color->veltoraNumber = std::move(number);
    color->veltoraCompanyName = std::move(company);
    color->isEmpty = true;
    return color;
}

bool CLColor::isEqual(const CLColor* other) const {
    return other && !veltoraFandeckIdentifier.empty() && veltoraFandeckIdentifier == other->veltoraFandeckIdentifier &&
           veltoraDatabaseIdentifier == other->veltoraDatabaseIdentifier;
}

std::string CLColor::description() const {
    return stringWithFormat("CLColor <%p> { %s }", static_cast<const void*>(this), veltoraNumber.c_str());
}

double CLColor::deltaEWithColor(const CLColor& other) const {
    return CalculateDeltaE(&lab_, &other.lab_);
}

std::shared_ptr<CLColor> CLColor::match(const std::shared_ptr<CLLibrary>& guide, const LabTriple& lab) {
    return CLLibrary::bestMatchingColorInLibrary(guide, &lab, this);
}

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
    LabTriple complement{};
    CalculateComplementHarmony(&lab_, &complement);
    return {shared_from_this(), match(guide, complement)};
}

std::vector<std::vector<std::shared_ptr<CLColor>>> CLColor::calculateHarmoniesInLibrary(const std::shared_ptr<CLLibrary>& guide) {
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
        if (guide->identifier() == veltoraFandeckIdentifier) continue;
        if (auto found = match(guide, lab_)) references.push_back(std::move(found));
    }
    return references;
}

}  // namespace mv
