/*
 * Measures colour difference as the Euclidean distance between components, for one pair or item by
 * item over collections. The converted variants bring both collections to Lab and then join the
 * plain per-item path, whose single column the means average. The unconverted methods take the
 * values as they come, so the caller must already hold Lab.
 */
#include "engine/adaptation/ColorDifference.h"

#include "engine/space/ColorSpaceStruct.h"
#include "engine/translation/ColorTranslate.h"

#include <cmath>

namespace mv::engine {

namespace {

cMatrixDC labOf(cColorTranslate& translate, const cDataCollection& collection) {
    cMatrixDC lab;
    // Set before the translation, which reads its target space from this description.
    lab.SetDescription(MakeLabColorSpaceStruct());
    // A collection without a description is not converted and leaves the result empty.
    translate.TranslateCollection(collection, lab);
    return lab;
}

double mean(const cMatrixDC& perItem) {
    double sum = 0.0;
    for (int i = 0; i < perItem.mNumItems; ++i) sum += perItem.GetItem(i, 0);
    // With no items this is 0.0 / 0 in floating point: NaN, not a trap.
    return sum / perItem.mNumItems;
}

}  // namespace

double cCIE1976ColorDifference::Difference(const double* a, const double* b) const {
    const double dL = a[0] - b[0];
    const double da = a[1] - b[1];
    const double db = a[2] - b[2];
    return std::sqrt(dL * dL + da * da + db * db);
}

cMatrixDC cCIE1976ColorDifference::DifferencePerItem(const cDataCollection& a, const cDataCollection& b) const {
    cMatrixDC difference = cMatrixDC(a).sub(b);
    // Squares each element in place; a row of differences (1, 2, 2) becomes (1, 4, 4), sums to 9
    // and gives 3.
    difference.multiply(difference);
    cMatrixDC result(difference.mNumItems, 1);
    for (int i = 0; i < difference.mNumItems; ++i) {
        double sum = 0.0;
        for (int j = 0; j < difference.mItemSize; ++j) sum += difference.GetItem(i, j);
        result.SetItem(i, 0, std::sqrt(sum));
    }
    return result;
}

cMatrixDC cCIE1976ColorDifference::DifferencePerItemConverted(const cDataCollection& a,
                                                              const cDataCollection& b) const {
    cColorTranslate translate;
    const cMatrixDC labA = labOf(translate, a);
    const cMatrixDC labB = labOf(translate, b);
    return DifferencePerItem(labA, labB);
}

double cCIE1976ColorDifference::MeanDifference(const cDataCollection& a, const cDataCollection& b) const {
    return mean(DifferencePerItem(a, b));
}

double cCIE1976ColorDifference::MeanDifferenceConverted(const cDataCollection& a, const cDataCollection& b) const {
    return mean(DifferencePerItemConverted(a, b));
}

std::unique_ptr<cDeltaEBase> cCIE1976ColorDifference::Clone() const {
    // The class has no fields, so a new object is a full copy.
    return std::make_unique<cCIE1976ColorDifference>();
}

}  // namespace mv::engine
