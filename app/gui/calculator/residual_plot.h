// SPDX-License-Identifier: GPL-3.0-or-later
// The residual plot under the calculator's table: Δ of every point against its standard
// temperature, points that take part filled, excluded points hollow, and the zero line; after
// a lab's evaluation, the band ±U(t) (k = 2) of the fit, darker over the points' range and
// lighter beyond it, where it grows. Calculate and Error refresh it.
#pragma once

#include <qcustomplot.h>

#include <array>
#include <vector>

#include "core/calibration/calibration.h"
#include "core/calibration/calibration_uncertainty.h"

class ResidualPlot final : public QCustomPlot
{
    Q_OBJECT

public:
    explicit ResidualPlot(QWidget* parent = nullptr);

    // `used`: the points of the error report; `excluded`: excluded rows that have numbers.
    void setResiduals(const std::vector<core::PointError>& used,
                      const std::vector<core::PointError>& excluded);
    void clearResiduals();
    bool empty() const;
    // The fit's band ±2 u(t) from a little below to a little above its points.
    void setUncertaintyBand(const core::FitEvaluation& fit);
    // The band's half-widths (°C) beyond the lower end, over the points and beyond the upper
    // end (empty without a band).
    std::array<QVector<double>, 3> bandWidths() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void fitRanges();
    void clearBand();

    // Graphs 2 to 7: the band's upper and lower edges below, over and above the points.
    static constexpr int bandGraphs = 2;
};
