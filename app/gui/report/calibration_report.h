// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration report: a PDF of the pages ISO/IEC 17025 (7.8.2, 7.8.4) asks of a
// calibration certificate, from what the calculator (or qevctl) computed
// (core::ReportContent): the laboratory, customer, item, reference standard with its
// traceability, dates, method, conditions, the points with Δ and u, the new factors with
// their uncertainties and validity range, the expanded uncertainty over the range, an R-T
// table with dR/dt, as-found beside as-left, the IEC 60751 statement with its decision rule,
// the residual plot, the remarks and the signature lines; a report number and "page n of m"
// on every page. Texts in the current language (context "CalibrationReport").
//
// Qt GUI only (QPdfWriter, QPainter): no widgets, so that a program without a window draws it
// too once a QGuiApplication exists (reportApplication).
#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <string>

#include "core/calibration/calibration_lab.h"

// The report as PDF bytes, A4 portrait.
QByteArray calibrationReportPdf(const core::ReportContent& content);

// Writes calibrationReportPdf to `path` through a temporary file (a failure leaves a file that
// was there). False with the reason in `error`.
bool saveCalibrationReport(const core::ReportContent& content, const std::filesystem::path& path,
                           std::string& error);

// A warning of the checks in the current language, for the report and the calculator.
QString warningMessage(const core::CalibrationWarning& warning);
// The model in the current language.
QString modelDescription(const core::LabCalculation& calculation,
                         const core::LabSettings& settings);
// The IEC 60751 statement for the class check (empty when none was asked for), and the
// decision rule it applies.
QString iecStatement(const core::IecCheck& check);
QString decisionRule();

// For a program without a window (qevctl): a QGuiApplication on the offscreen platform when
// the process has no application yet (kept until the process ends), and the report's
// Russian texts installed unless `english`.
void reportApplication(bool english);
