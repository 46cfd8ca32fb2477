// The one-page calibration report (PDF): date, thermometer, source, old and new factors, the
// points with their Δ, the largest |Δ| and its row, and the residual plot.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

#include "core/calibration.h"

class ResidualPlot;

struct CalibrationReport
{
    QDateTime created;
    QString serial;  // the selected thermometer; empty when none is selected
    core::CalibrationSheet sheet;
    core::CalculationResult errors;          // the error report of sheet's new factors
    std::vector<core::PointError> excluded;  // excluded rows, for comparison
};

// The report as PDF bytes (A4 portrait), texts in the current language. `plot` is drawn into
// its box at print resolution.
QByteArray calibrationReportPdf(const CalibrationReport& report, ResidualPlot& plot);
