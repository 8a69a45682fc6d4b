// Questions answered by a guide: colours by position, number and text, the nearest colour of a
// colour-name family, and the dominant colours of a picture.
#include "colormodel/CLColor.h"
#include "colormodel/CLLibrary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageExtraction.h"


#include <algorithm>
#include <unordered_map>

namespace mv {

namespace {

// Swatch text may be a null pointer, from which no std::string can be made; the fallback takes its
// place.
std::string textOr(const char* text, const char* fallback) {
    return text ? std::string(text) : std::string(fallback);
}


}  // namespace

// Builds a new colour on each call from the swatch in the guide file and the cached Lab, LCh and
// centroid arrays; keeping it is left to colorInBookOrderAtIndex. Identifiers count from 1 and the
// caches from 0: identifier 3 reads slot 2, whose Lab values are elements 6 to 8.
CLColorRef CLLibrary::createColorWithDatabaseIdentifier(int databaseIdentifier) {
    // Callers pass identifiers of this guide; any other would write outside the caches. The lock
    // comes first, so that no purge frees the caches between the fill and their use.
    std::lock_guard guard(lock_);
    loadCacheIfNeeded();
    if (!inRange(databaseIdentifier - 1)) return nullptr;
    auto color = std::make_shared<CLColor>();
    const size_t i = size_t(databaseIdentifier - 1);
    const SwatchRef swatch = FandeckGetSwatchForBookOrder(fandeckPtr_, databaseIdentifier);
    // This test has to come before any SwatchGet call, because those readers stop the program on
    // the blank. A spacer is returned as a real object with nothing but its flag set, so callers
    // tell it from a bad position, which gives null.
    if (swatch == BlankSwatchGet()) {
        orderedSpacerCache_[i] = 1;
        color->veltoraIsSpacer = true;
        return color;
    }
    orderedSpacerCache_[i] = 0;
    color->veltoraDatabaseIdentifier = databaseIdentifier;
    color->veltoraBookOrder = databaseIdentifier;
    color->veltoraCompanyName = textOr(SwatchGetCompany(swatch), "");
    color->veltoraNumber = textOr(SwatchGetNumber(swatch), "");
    color->veltoraName = textOr(SwatchGetDisplayName(swatch), "");
    color->veltoraPageName = textOr(SwatchGetPageNumDisplay(swatch), "");
    color->veltoraRow = SwatchGetPage(swatch);
    color->veltoraCentroidNumber = orderedLabCentroidCache_[i];
    color->veltoraCentroidGroup = orderedLabCentroidGroupCache_[i];
    color->veltoraFandeckIdentifier = identifier_;
    color->veltoraHTML = textOr(SwatchGetHTML(swatch), "");
    if (auto labProfile = CLProfile::defaultLabProfile()) color->addRepresentation(labRepresentation(i, std::move(labProfile)));
    color->setVeltoraLabD502(&orderedLabCache_[i * 3]);
    color->setVeltoraLCh(&orderedLChCache_[i * 3]);
    // The result of SwatchGetValues is not tested, so these zeros remain for any component it does
    // not write. The casts below cut off the fraction: 127.9 becomes 127.
    double values[3] = {0, 0, 0};
    SwatchGetValues(swatch, 2, 3, values);
    const int rgb[3] = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2])};
    color->setVeltorasRGB(rgb);
    // Null text has become "" and fails the length test, but "(null)" is itself six characters
    // long and has to be compared by content. The replacement is made from the sRGB values: 255,
    // 128, 0 gives "FF8000", and a component of 300 is written as FF.
    if (color->veltoraHTML == "(null)" || color->veltoraHTML.size() != 6) {
        // Two upper-case hexadecimal digits per component, whatever the stored value's range.
        color->veltoraHTML = stringWithFormat("%02X%02X%02X", std::clamp(rgb[0], 0, 255), std::clamp(rgb[1], 0, 255),
                                              std::clamp(rgb[2], 0, 255));
        logSystemf("%s", color->veltoraHTML.c_str());
    }
    return color;
}

// Each position is built on first request and shared afterwards, so callers hold the same object
// as the cache. The lock is still held when createColorWithDatabaseIdentifier takes it again, so
// lock_ has to allow re-entry by its own thread.
CLColorRef CLLibrary::colorInBookOrderAtIndex(unsigned index) {
    std::lock_guard guard(lock_);
    loadCacheIfNeeded();
    // Callers that subtract 1 from a book order of 0 arrive here with the largest unsigned value,
    // which this test turns away as well.
    if (index >= numberOfColors_) {
        logSystemf("ERROR: %d index out of range", static_cast<int>(index));
        return nullptr;
    }
    CLColorRef& cached = colorCache_[index];
    // A spacer is a non-null colour and is cached like the others; a null result leaves the slot
    // empty and is tried again on the next call.
    if (!cached) cached = createColorWithDatabaseIdentifier(orderedDatabaseIdentifiers_[index]);
    return cached;
}

// Identifier 5 is the colour at index 4. An identifier outside the guide gives null here, without
// the error line that colorInBookOrderAtIndex would log.
CLColorRef CLLibrary::colorWithDatabaseIdentifier(int databaseIdentifier) {
    if (databaseIdentifier < 1 || static_cast<unsigned>(databaseIdentifier) > numberOfColors_) return nullptr;
    return colorInBookOrderAtIndex(static_cast<unsigned>(databaseIdentifier - 1));
}

// Page and slot count from 0: with 7 colours to a page, page 2 and slot 3 give index 17. The slot
// has to stay below the page size, or the index falls on a later page.
CLColorRef CLLibrary::colorInBookOrderInPage(unsigned page, unsigned slot) {
    return colorInBookOrderAtIndex(slot + page * numberOfColorsPerPage_);
}

CLColorList CLLibrary::colorsInBookOrderInPage(unsigned page) {
    CLColorList colors;
    for (unsigned slot = 0; slot < numberOfColorsPerPage_; ++slot) {
        CLColorRef color = colorInBookOrderInPage(page, slot);
        // The first null means the end of the guide, so a last page may come out short and a page
        // past the end is empty. Spacers are not null and keep their place in the list.
        if (!color) break;
        colors.push_back(std::move(color));
    }
    return colors;
}

// A page takes its name from its first colour. The name is remembered only once it is found; a
// page that is empty or opens with a spacer answers "" and is looked at again next time.
std::string CLLibrary::pageNameAtIndex(unsigned page) {
    if (page == kCLNotFound) return "";
    {
        // The lock is given up at the end of this block, before the page is loaded. Two threads
        // may then both work out the same name, and the second store merely repeats the first.
        std::lock_guard guard(lock_);
        if (const auto found = pageNameMap_.find(page); found != pageNameMap_.end()) return found->second;
    }
    const CLColorList colors = colorsInBookOrderInPage(page);
    if (colors.empty() || colors.front()->veltoraIsSpacer) return "";
    std::lock_guard guard(lock_);
    pageNameMap_[page] = colors.front()->veltoraPageName;
    return colors.front()->veltoraPageName;
}

// The position comes from the identifier alone and the colour's guide is not compared, so the
// caller has to pass a colour of this guide.
unsigned CLLibrary::indexInBookOrderOfColor(const CLColor& color) {
    loadCacheIfNeeded();
    const int index = color.veltoraDatabaseIdentifier - 1;
    return index >= 0 && static_cast<unsigned>(index) < numberOfColors_ ? static_cast<unsigned>(index) : kCLNotFound;
}

int CLLibrary::pageInBookOrderForColor(const CLColor& color) {
    const unsigned index = indexInBookOrderOfColor(color);
    // The page size is tested because it is the divisor below. Index 17 with 7 colours to a page
    // is page 2; failure is -1 here, not kCLNotFound.
    if (index == kCLNotFound || numberOfColorsPerPage_ == 0) return -1;
    return static_cast<int>(index / numberOfColorsPerPage_);
}

// The file's search only proposes colours; each is then checked against its number. Exact and
// prefix matches are tested in one pass, so the first hit wins: for "12" with canBePrefix, a "123"
// listed earlier is returned before "12" itself.
CLColorRef CLLibrary::searchForColorInBookOrderWithNumber(const std::string& number, bool canBePrefix) {
    loadCacheIfNeeded();
    FandeckSearchResult* result = fandeckPtr_ ? FandeckSearchCreate(fandeckPtr_, number.c_str()) : nullptr;
    if (!result) return nullptr;
    CLColorRef found;
    const int count = FandeckSearchGetCount(result);
    // The loop ends through its condition rather than by a return, so that the search result is
    // released on every path.
    for (int i = 0; i < count && !found; ++i) {
        CLColorRef color = colorInBookOrderAtIndex(
            static_cast<unsigned>(FandeckSearchGetBookOrderAtIndex(result, static_cast<unsigned>(i)) - 1));
        if (color && (color->veltoraNumber == number || (canBePrefix && color->veltoraNumber.starts_with(number))))
            found = std::move(color);
    }
    FandeckSearchRelease(result);
    return found;
}

// Every hit is kept in the order of the search, with no further check of the text; hits that
// resolve to no colour are left out.
CLColorList CLLibrary::searchForColorsInBookOrderWithContent(const std::string& text) {
    loadCacheIfNeeded();
    CLColorList colors;
    FandeckSearchResult* result = fandeckPtr_ ? FandeckSearchCreate(fandeckPtr_, text.c_str()) : nullptr;
    if (!result) return colors;
    const int count = FandeckSearchGetCount(result);
    for (int i = 0; i < count; ++i) {
        if (CLColorRef color = colorInBookOrderAtIndex(
                static_cast<unsigned>(FandeckSearchGetBookOrderAtIndex(result, static_cast<unsigned>(i)) - 1)))
            colors.push_back(std::move(color));
    }
    FandeckSearchRelease(result);
    return colors;
}

// The family is that of the nearest centroid, not of the nearest guide colour. It picks the one
// entry of families_ that the two searches below look through, so a closer colour just across a
// family border is not considered.
int CLLibrary::familyOf(const LabTriple* lab) {
    return GetCentroidGroup(FindNearestCentroid(lab));
}

std::vector<CLLibrary::Candidate> CLLibrary::familyCandidates(const LabTriple* lab, int disregardedBookOrder) {
    const CacheReading reading(*this);
    std::vector<Candidate> candidates;
    const int family = familyOf(lab);
    // A family number below 1 or past the table has no members, and the answer is an empty list.
    if (family < 1 || size_t(family) >= families_.size()) return candidates;
    const Family& members = families_[size_t(family)];
    candidates.reserve(members.indices.size());
    for (size_t k = 0; k < members.indices.size(); ++k) {
        const int i = members.indices[k];
        // Identifiers count from 1, so passing 0 disregards nothing.
        if (orderedDatabaseIdentifiers_[size_t(i)] == disregardedBookOrder) continue;
        candidates.push_back({i, CalculateDeltaE(lab, &members.labs[k])});
    }
    return candidates;
}

// The single nearest without collecting candidates: the first of the smallest difference in
// ascending index order, as a sort of all candidates would give.
unsigned CLLibrary::nearestInFamily(const LabTriple* lab, int disregardedBookOrder) {
    const CacheReading reading(*this);
    const int family = familyOf(lab);
    if (family < 1 || size_t(family) >= families_.size()) return kCLNotFound;
    const Family& members = families_[size_t(family)];
    unsigned best = kCLNotFound;
    double bestDifference = 0;
    for (size_t k = 0; k < members.indices.size(); ++k) {
        const int i = members.indices[k];
        if (orderedDatabaseIdentifiers_[size_t(i)] == disregardedBookOrder) continue;
        const double difference = CalculateDeltaE(lab, &members.labs[k]);
        // The test for kCLNotFound lets the first member in, since no difference could fall below
        // the initial 0. With differences 2.0, 1.5 and 1.5 at indices 4, 9 and 12, the answer is
        // 9.
        if (best == kCLNotFound || difference < bestDifference) {
            best = static_cast<unsigned>(i);
            bestDifference = difference;
        }
    }
    return best;
}

CLColorRef CLLibrary::bestMatchingColorForLab(const LabTriple* lab, const CLColor* disregard) {
    // Only a colour of this guide is passed over: the same book order in another guide is another
    // colour, and skipping it would hide the true nearest from a cross reference.
    const bool ownColour = disregard && !identifier_.empty() && disregard->veltoraFandeckIdentifier == identifier_;
    const unsigned index = nearestInFamily(lab, ownColour ? disregard->veltoraBookOrder : 0);
    return index == kCLNotFound ? nullptr : colorInBookOrderAtIndex(index);
}

// Answers the index alone, which spares extractColors from building a colour object for each pixel
// value.
unsigned CLLibrary::bestMatchingColorIndexForLab(const LabTriple* lab) {
    return nearestInFamily(lab, 0);
}

CLColorRef CLLibrary::bestMatchingColorInLibrary(const std::shared_ptr<CLLibrary>& library, const LabTriple* lab,
                                                 const CLColor* disregard) {
    return library ? library->bestMatchingColorForLab(lab, disregard) : nullptr;
}

CLColorList CLLibrary::bestMatchingColorsInLibrary(const std::shared_ptr<CLLibrary>& library, int r, int g, int b,
                                                   unsigned count) {
    CLColorList colors;
    if (!library) return colors;
    const RGBTriple rgb{double(r), double(g), double(b)};
    LabTriple lab{};
    ConvertRGBToLab(&rgb, &lab);
    std::vector<Candidate> candidates = library->familyCandidates(&lab, 0);
    // Asking for more than the family holds gives what there is: a count of 5 with 3 candidates
    // takes 3. It also keeps the middle iterator of the partial sort within the vector.
    const size_t taken = std::min<size_t>(count, candidates.size());
    // Only the first taken entries are put in order. Candidates of equal difference may come in
    // either order, unlike in nearestInFamily, where the lower index wins.
    std::partial_sort(candidates.begin(), candidates.begin() + std::ptrdiff_t(taken), candidates.end(),
                      [](const Candidate& a, const Candidate& b) { return a.difference < b.difference; });
    for (size_t k = 0; k < taken; ++k)
        if (CLColorRef color = library->colorInBookOrderAtIndex(unsigned(candidates[k].index)))
            colors.push_back(std::move(color));
    return colors;
}

CLColorRef CLLibrary::bestMatchingColorInLibrary(const std::shared_ptr<CLLibrary>& library, int r, int g, int b) {
    const CLColorList colors = bestMatchingColorsInLibrary(library, r, g, b, 1);
    return colors.empty() ? nullptr : colors.back();
}

void CLLibrary::bestMatchingColorsInLibrary(const std::shared_ptr<CLLibrary>& library, int r, int g, int b,
                                            unsigned count,
                                            const std::function<void(const CLColorList&, bool)>& completion) {
    // The completion runs on the calling thread before this function returns, once and with true.
    if (completion) completion(bestMatchingColorsInLibrary(library, r, g, b, count), true);
}

// Goes through the whole guide instead of one family, but measures the difference only for colours
// inside a window around the request: 10 either way in hue and chroma, 20 in lightness. A hue of
// 100 admits 90 to 110. When no colour lies in the window the answer is null, however near the
// next one is.
CLColorRef CLLibrary::bestMatchingColorInLibrary(const std::shared_ptr<CLLibrary>& library, const LChTriple* lch) {
    if (!library) return nullptr;
    LabTriple lab{};
    ConvertLChToLab(lch, &lab);
    const CacheReading reading(*library);
    unsigned best = kCLNotFound;
    double bestDifference = 0;
    for (unsigned i = 0; i < library->numberOfColors_; ++i) {
        if (library->orderedSpacerCache_[i]) continue;
        // Each colour takes three doubles in the order L, C, h.
        const double* own = &library->orderedLChCache_[size_t(i) * 3];
        // Hues are compared as plain numbers: 359 and 1 are 358 apart.
        if (lch->h < own[2] - 10 || lch->h > own[2] + 10 || lch->C < own[1] - 10 || lch->C > own[1] + 10 ||
            lch->L < own[0] - 20 || lch->L > own[0] + 20)
            continue;
        const double* labAt = &library->orderedLabCache_[size_t(i) * 3];
        const LabTriple candidate{labAt[0], labAt[1], labAt[2]};
        const double difference = CalculateDeltaE(&lab, &candidate);
        if (best == kCLNotFound || difference < bestDifference) {
            best = i;
            bestDifference = difference;
        }
    }
    return best == kCLNotFound ? nullptr : library->colorInBookOrderAtIndex(best);
}

// The last three arguments are the byte offsets of red, green and blue within a pixel. Alpha, at
// byte 0 here and at byte 3 in BGRA, is not read.
CLColorList CLLibrary::extractColorsFromARGBData(const uint8_t* data, unsigned width, unsigned height, unsigned count) {
    return extractColors(data, width, height, count, 1, 2, 3);
}

CLColorList CLLibrary::extractColorsFromBGRAData(const uint8_t* data, unsigned width, unsigned height, unsigned count) {
    return extractColors(data, width, height, count, 2, 1, 0);
}

// Each sampled pixel votes for its nearest guide colour and for that colour's family. The families
// with the most votes then give one colour each, so the result shows different hues rather than
// shades of one.
CLColorList CLLibrary::extractColors(const uint8_t* data, unsigned width, unsigned height, unsigned count, int red,
                                     int green, int blue) {
    struct Tally {
        int family = 0;
        int votes = 0;
        std::unordered_map<int, int> colorVotes;
        std::vector<int> colorOrder;  // colours in the order they were first voted for
    };
    std::vector<Tally> families;
    std::unordered_map<int, size_t> familyAt;
    // A picture repeats its colours: the match of each distinct pixel value is found once.
    std::unordered_map<uint32_t, unsigned> matchOf;
    const CacheReading reading(*this);
    // Every second column and row is sampled, starting from the last: a 5 by 5 picture reads
    // positions 4, 2 and 0 each way, 9 pixels in all. The signed 64-bit counters let the loops end
    // below 0 and skip a picture of zero width or height.
    for (int64_t x = int64_t(width) - 1; x >= 0; x -= 2) {
        for (int64_t y = int64_t(height) - 1; y >= 0; y -= 2) {
            // Rows have to follow each other without padding, at 4 * width bytes each.
            const uint8_t* pixel = data + 4 * (size_t(y) * width + size_t(x));
            const uint32_t key = uint32_t(pixel[red]) << 16 | uint32_t(pixel[green]) << 8 | pixel[blue];
            // The entry starts as kCLNotFound, so a value without a match is remembered too and
            // not searched again.
            auto [known, isNew] = matchOf.try_emplace(key, kCLNotFound);
            if (isNew) {
                const uint8_t rgb[3] = {pixel[red], pixel[green], pixel[blue]};
                LabTriple lab;
                ConvertSRGB8ToLab(rgb, 1, &lab);
                known->second = bestMatchingColorIndexForLab(&lab);
            }
            const unsigned index = known->second;
            if (index == kCLNotFound) continue;
            const int family = orderedLabCentroidGroupCache_[index];
            // families.size() is the position the new tally takes when it is pushed below. The map
            // holds positions because growth of the vector moves the tallies.
            auto [slot, familyIsNew] = familyAt.try_emplace(family, families.size());
            if (familyIsNew) families.push_back({family, 0, {}, {}});
            Tally& tally = families[slot->second];
            ++tally.votes;
            if (tally.colorVotes[int(index)]++ == 0) tally.colorOrder.push_back(int(index));
        }
    }
    // The stable sort leaves families with equal votes in the order they were first seen, so the
    // same picture gives the same list.
    std::stable_sort(families.begin(), families.end(), [](const Tally& a, const Tally& b) { return a.votes > b.votes; });
    CLColorList colors;
    unsigned taken = 0;
    for (const Tally& tally : families) {
        logSystemf("centroid: %d (%d)", tally.family, tally.votes);
        // Families past the count are skipped rather than ending the loop, so all of them are
        // still logged.
        if (tally.colorOrder.empty() || taken >= count) continue;
        // max_element returns the first of equal maxima, so on a tie the colour voted for earliest
        // is taken. Walking colorOrder rather than the hash map is what makes this repeatable.
        const int most = *std::max_element(tally.colorOrder.begin(), tally.colorOrder.end(), [&](int a, int b) {
            return tally.colorVotes.at(a) < tally.colorVotes.at(b);
        });
        if (CLColorRef color = colorInBookOrderAtIndex(unsigned(most))) colors.push_back(std::move(color));
        ++taken;
    }
    return colors;
}

// The picture is reduced, each remaining pixel is replaced by its nearest guide colour, and the
// result is enlarged to the original size, so that one reduced pixel becomes one block.
std::shared_ptr<UIImage> CLLibrary::veltoraMosaicFromImage(const UIImage& image) {
    const auto reduced = scaledImageWithSize(image, 100);
    auto bitmap = reduced ? copyARGBBitmapContext(*reduced) : std::nullopt;
    if (!bitmap) return nullptr;
    const auto& small = reduced->CGImageRef();
    const int width = int(small->width()), height = int(small->height());
    bitmap->context->drawImage({{0, 0}, {float(width), float(height)}}, *small);
    std::vector<uint8_t> blockBytes(4 * size_t(width) * size_t(height));
    for (int x = width - 1; x >= 0; --x) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* pixel = bitmap->data() + 4 * (size_t(y) * size_t(width) + size_t(x));
            LabTriple lab;
            // Byte 0 of an ARGB pixel is alpha, so the colour starts one byte in. The output block
            // is RGB with the filler byte last.
            ConvertSRGB8ToLab(pixel + 1, 1, &lab);
            const CLColorRef found = bestMatchingColorForLab(&lab);
            uint8_t* block = blockBytes.data() + 4 * (size_t(y) * size_t(width) + size_t(x));
            // A pixel without a match becomes white.
            block[0] = found ? uint8_t(found->veltorasRGBRed()) : 255;
            block[1] = found ? uint8_t(found->veltorasRGBGreen()) : 255;
            block[2] = found ? uint8_t(found->veltorasRGBBlue()) : 255;
            block[3] = 255;  // opaque
        }
    }
    const auto blocks = CGBitmapContext::create(blockBytes.data(), size_t(width), size_t(height), 8, 4 * size_t(width),
                                                CGColorSpace::deviceRGB(), CGImageAlphaInfo::NoneSkipLast);
    if (!blocks) return nullptr;
    // Blown up to the picture's size without smoothing: blocks of guide colours.
    const auto& original = image.CGImageRef();
    const auto mosaic = CGBitmapContext::createWithSize(original->width(), original->height(), CGColorSpace::deviceRGB(),
                                                        CGImageAlphaInfo::PremultipliedLast);
    if (!mosaic) return nullptr;
    // Has to be set before the drawing below; smoothing would mix neighbouring blocks into colours
    // the guide does not have.
    mosaic->setInterpolationQuality(CGInterpolationQuality::None);
    mosaic->drawImage({{0, 0}, {float(original->width()), float(original->height())}}, *blocks->makeImage());
    return UIImage::imageWithCGImage(mosaic->makeImage());
}

}  // namespace mv
