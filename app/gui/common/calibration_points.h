// SPDX-License-Identifier: GPL-3.0-or-later
// What a page may put into the factor calculator: calibration points, each the reference
// standard's temperature with the reading of the thermometer under test beside it. The
// calculator offers it; the shell hands it to the pages that make points (the chart's stable
// stretches), which never see the calculator itself.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "core/calibration/calibration_uncertainty.h"

struct CalibrationPoint
{
    double standard = 0;  // °C
    double reading = 0;   // °C or ohms, as the target takes them
    // With a reference standard: the reference's mean resistance (ohms) that gave `standard`;
    // NaN without one.
    double referenceResistance = std::numeric_limits<double>::quiet_NaN();
    core::PointUncertainty uncertainty;  // K, by its parts; all 0 when not known
};

class CalibrationPointsTarget
{
public:
    virtual ~CalibrationPointsTarget() = default;
    // The readings it takes: temperatures in °C (true) or resistances in ohms.
    virtual bool takesTemperatures() const = 0;
    // The points its table holds at most.
    virtual int pointCapacity() const = 0;
    // Its table holds a point or part of one (a text in a standard's or a reading's cell).
    virtual bool holdsPoints() const = 0;
    // Empties the table and puts `points` (at most pointCapacity) into its rows in order,
    // none excluded, with the reference standard `standardId` (empty: none) that gave their t
    // std; then shows the calculator.
    virtual void replacePoints(const std::vector<CalibrationPoint>& points,
                               const std::string& standardId) = 0;
};
