// The standard observers' colour-matching functions on any wavelength grid.
#pragma once

#include "engine/containers/DataCollection.h"
#include "engine/containers/MatrixDC.h"

namespace mv::engine {

enum ObserverType {
    kObserverCIE1931 = 0,         // 2 degree
    kObserverCIE1964 = 1,         // 10 degree
    kObserverCIE2006 = 2,         // physiological observer of the given age and field size
};

struct ObserverTriple {
    int type = kObserverCIE1931;
    double age = 32.0;         // years; read by the physiological observer only
    double fieldSize = 2.0;    // degrees; read by the physiological observer only

    bool operator==(const ObserverTriple&) const = default;
};

// Fill out with one item holding the x-bar, y-bar or z-bar of the observer at start + i * step,
// i = first..last. Without trim first..last is 0..count-1; with trim it is the span of indices where
// the function is positive. False (out untouched) for an unknown observer type.
bool GetObserverXBar(const ObserverTriple& observer, cDataCollection& out, double start,
                     double step, int count, int& first, int& last, bool trim);
bool GetObserverYBar(const ObserverTriple& observer, cDataCollection& out, double start,
                     double step, int count, int& first, int& last, bool trim);
bool GetObserverZBar(const ObserverTriple& observer, cDataCollection& out, double start,
                     double step, int count, int& first, int& last, bool trim);

// Resamples one tabulated function (tableCount values from tableStart at tableStep) linearly onto
// the grid, negative values becoming 0, restricted as GetObserverXBar describes.
void ResampleObserverCurve(const double* table, double tableStart, double tableStep,
                           int tableCount, cDataCollection& out, double start, double step,
                           int count, int& first, int& last, bool trim);

// The CIE 2006 physiological observer's x-bar, y-bar, z-bar at 390..780 nm in 5 nm steps (79 x 3).
bool BuildObserverCMFs(const ObserverTriple& observer, cMatrixDC& out);

}  // namespace mv::engine
