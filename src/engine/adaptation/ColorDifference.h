// The CIE 1976 colour difference, for two Lab colours or item by item between two collections
// (optionally converted to Lab first).
#pragma once

#include "engine/containers/MatrixDC.h"

#include <memory>

namespace mv::engine {

class cDeltaEBase {
public:
    virtual ~cDeltaEBase() = default;
    virtual double Difference(const double* a, const double* b) const = 0;
    // One row per item holding that item's difference; the collections must have one shape.
    virtual cMatrixDC DifferencePerItem(const cDataCollection& a, const cDataCollection& b) const = 0;
    // The same after converting both collections (from their own descriptions) to Lab D50.
    virtual cMatrixDC DifferencePerItemConverted(const cDataCollection& a, const cDataCollection& b) const = 0;
    virtual double MeanDifference(const cDataCollection& a, const cDataCollection& b) const = 0;
    virtual double MeanDifferenceConverted(const cDataCollection& a, const cDataCollection& b) const = 0;
    virtual std::unique_ptr<cDeltaEBase> Clone() const = 0;
};

class cCIE1976ColorDifference final : public cDeltaEBase {
public:
    // Euclidean distance of (L*, a*, b*).
    double Difference(const double* a, const double* b) const override;
    cMatrixDC DifferencePerItem(const cDataCollection& a, const cDataCollection& b) const override;
    cMatrixDC DifferencePerItemConverted(const cDataCollection& a, const cDataCollection& b) const override;
    // The mean over the items; NaN for empty collections.
    double MeanDifference(const cDataCollection& a, const cDataCollection& b) const override;
    double MeanDifferenceConverted(const cDataCollection& a, const cDataCollection& b) const override;
    std::unique_ptr<cDeltaEBase> Clone() const override;
};

}  // namespace mv::engine
