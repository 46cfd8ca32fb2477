// SPDX-License-Identifier: GPL-3.0-or-later
// fit: the calculator's fit and error report without its window (core/calibration/calibration.h),
// with what a lab adds beside it (core/calibration/calibration_lab.h): the reference standard, the
// points' uncertainties, the weighted, R0/A/B and ITS-90 fits, the GUM evaluation, the checks, the
// R-T table and the report.
#include <cmath>

#include "commands.h"
#include "core/base/file_names.h"
#include "core/base/ini_file.h"
#include "core/base/numbers.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"
#include "core/calibration/calibration.h"
#include "core/calibration/calibration_lab.h"
#include "device.h"
#include "lab_support.h"
#include "output.h"
#include "report.h"

namespace cli {

namespace {

constexpr const char* factorNames[4] = {"R0", "A", "B", "C"};
// The English text of the calculator's largest-error message.
constexpr std::string_view maxErrorPattern = "|\xCE\x94max| = %1.3f in row %d";

bool hasClbExtension(const std::string& name)
{
    return name.size() >= 4 && core::equalsIgnoringCase(name.substr(name.size() - 4), ".clb");
}

// POINTS.csv (core::readPoints) from a regular file; false (reported) when it cannot be read
// or holds a line that is no point.
bool readPointsFile(const std::string& path, bool withStandard, core::CalibrationSheet& sheet,
                    core::CalibrationExtras& extras, bool& uncertainties)
{
    core::FileError error;
    const auto bytes =
        core::readRegularFile(core::pathFromUtf8(path), core::maxPointsFileBytes, error);
    if (!bytes) {
        reportError(ExitFailure, error.message());
        return false;
    }
    const auto read = core::readPoints(*bytes, withStandard, sheet, extras);
    uncertainties = read.uncertainties;
    const std::string form = withStandard ? "R_ref;reading" : "t_std;reading";
    const std::string where = path + ":" + std::to_string(read.line) + ": ";
    switch (read.status) {
        case core::PointsStatus::Ok:
            return true;
        case core::PointsStatus::NotAPoint:
            reportError(ExitFailure, where + "not \"" + form + "\" or \"" + form + ";u\"");
            return false;
        case core::PointsStatus::TooManyPoints:
            reportError(ExitFailure, path + ": more than " +
                                         std::to_string(core::CalibrationSheet::rows) + " points");
            return false;
        case core::PointsStatus::BadUncertainty:
            reportError(ExitFailure, where + "the uncertainty is not a number of K");
            return false;
    }
    return false;
}

std::string describeFocus(const core::CalculationFocus& focus)
{
    using Target = core::CalculationFocus::Target;
    switch (focus.target) {
        case Target::Cell:
            return " (row " + std::to_string(focus.row) + ", " +
                   (focus.column == core::CalibrationSheet::standardColumn ? "t std" : "reading") +
                   ")";
        case Target::OldFactor:
            return std::string(" (old ") + factorNames[focus.factor] + ")";
        case Target::NewFactor:
            return std::string(" (new ") + factorNames[focus.factor] + ")";
        case Target::None:
            break;
    }
    return {};
}

// The lab's options into the extras; false (with the message written) on a bad value.
bool applyOptions(const FitOptions& options, core::CalibrationExtras& extras)
{
    core::LabSettings& settings = extras.settings;
    if (!options.standard.empty()) settings.standardId = options.standard;
    if (options.weighted) settings.weighted = true;
    if (options.r0ab) settings.model = core::FitModel::CvdWithoutC;
    if (!options.its90.empty()) {
        const auto range = rangeOption(options.its90);
        const core::Its90Subrange* subrange =
            range ? core::its90SubrangeByLimits(range->low, range->high) : nullptr;
        if (!subrange) {
            reportError(ExitUsage,
                        "--its90 takes a subrange's limits in °C, e.g. -189.3442..0.01 or "
                        "0..660.323",
                        "its90");
            return false;
        }
        settings.model = core::FitModel::Its90;
        settings.subrange = subrange->number;
    }
    if (!options.rtpw.empty()) {
        const auto rtpw = numberOption(options.rtpw);
        if (!rtpw || !(*rtpw > 0)) {
            reportError(ExitUsage, "--rtpw takes R(TPW) in ohms", "rtpw");
            return false;
        }
        settings.rtpw = core::formatShortest(*rtpw);
    }
    if (settings.model == core::FitModel::Its90 && settings.rtpw.empty()) {
        reportError(ExitUsage, "an ITS-90 fit needs --rtpw OHMS", "rtpw");
        return false;
    }
    if (!options.certificate.empty()) {
        core::CalibrationExtras given;
        std::string error;
        if (!core::loadExtras(core::pathFromUtf8(options.certificate), given, error)) {
            reportError(ExitUsage, "cannot read " + options.certificate + ": " + error,
                        "certificate");
            return false;
        }
        extras.certificate = given.certificate;
    }
    if (!options.iec.empty()) {
        const auto tolerance = core::iecClassByName(options.iec);
        if (!tolerance) {
            reportError(ExitUsage, "--iec takes AA, A, B or C", "iec");
            return false;
        }
        extras.certificate.iecClass = *tolerance;
    }
    if (options.film) extras.certificate.iecElement = core::IecElement::Film;
    return true;
}

// Every row of a point without an uncertainty of its own gets `u` K.
void fillUncertainty(const core::CalibrationSheet& sheet, core::CalibrationExtras& extras, double u)
{
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row) {
        const bool point = !sheet.cell(row, core::CalibrationSheet::readingColumn).empty();
        if (point && extras.row(row).statistical.empty())
            extras.row(row).statistical = core::formatShortest(u * 1000);
    }
}

// With a standard, every point's reference part is its certificate's (where the row has none).
void fillStandardUncertainty(const core::CalibrationSheet& sheet, core::CalibrationExtras& extras,
                             const core::ReferenceStandard& standard)
{
    const double u = core::standardUncertainty(standard);
    if (!(u > 0)) return;
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row) {
        const bool point = !sheet.cell(row, core::CalibrationSheet::readingColumn).empty();
        if (point && extras.row(row).reference.empty())
            extras.row(row).reference = core::formatShortest(u * 1000);
    }
}

double stepOption(const FitOptions& options, const core::FitEvaluation& fit)
{
    if (const auto step = numberOption(options.table); step && *step > 0) return *step;
    return core::roundStep(core::calibratedRange(fit));
}

// The coefficients' names and their values as written (the edits' texts, which are JSON
// numbers as they stand).
std::vector<std::pair<std::string, std::string>> writtenCoefficients(
    const core::LabCalculation& lab, const core::CalibrationSheet& sheet,
    const core::CalibrationExtras& extras)
{
    std::vector<std::pair<std::string, std::string>> written;
    if (extras.settings.model != core::FitModel::Its90) {
        for (std::size_t i = 0; i < 4; ++i)
            written.emplace_back(factorNames[i], sheet.newFactors[i]);
        return written;
    }
    const core::Its90Subrange* range = core::its90Subrange(extras.settings.subrange);
    const std::vector<double> values = core::parseNumberList(lab.coefficientsText);
    for (std::size_t i = 0; range && i < values.size() && i < range->coefficients.size(); ++i)
        written.emplace_back(range->coefficients[i], core::formatExponent(values[i], 8));
    return written;
}

std::string jsonOutput(const core::LabCalculation& lab, const core::CalibrationSheet& sheet,
                       const core::CalibrationExtras& extras, const FitOptions& options)
{
    const core::CalculationResult& result = lab.calculation;
    const bool its90 = extras.settings.model == core::FitModel::Its90;
    std::string out = its90 ? "{\"coefficients\":{" : "{\"factors\":{";
    const auto written = writtenCoefficients(lab, sheet, extras);
    // Each as a number, with the text as the window shows it beside it (a text that is no
    // number, edited by hand, is null with its text).
    for (std::size_t i = 0; i < written.size(); ++i)
        out +=
            (i ? "," : "") + jsonMember(written[i].first, written[i].second, DeviceValue::Decimal);
    out += "}";
    if (its90)
        out += ",\"subrange\":" + std::to_string(extras.settings.subrange) +
               ",\"rtpw\":" + jsonReal(core::parseValue(extras.settings.rtpw), 12);
    const core::FitEvaluation& fit = lab.fit;
    if (lab.evaluated && fit.ok) {
        out += ",\"u\":{";
        for (std::size_t i = 0; i < fit.names.size(); ++i)
            out += (i ? "," : "") + jsonString(fit.names[i]) + ":" + jsonReal(fit.u[i], 6);
        out += "},\"correlation\":[";
        for (std::size_t i = 0; i < fit.names.size(); ++i) {
            out += i ? ",[" : "[";
            for (std::size_t j = 0; j < fit.names.size(); ++j)
                out += (j ? "," : "") + jsonReal(fit.correlation(i, j), 6);
            out += "]";
        }
        out += "],\"dof\":" + std::to_string(fit.dof) + ",\"chi2\":" + jsonReal(fit.chi2, 6) +
               ",\"chi2_limit\":" + jsonReal(fit.chi2Limit, 6) +
               ",\"basis\":" + jsonString(core::basisName(fit.basis)) +
               ",\"model\":" + jsonString(core::modelText(lab, extras.settings)) + ",\"u_t\":[";
        const auto profile = core::uncertaintyProfile(fit, stepOption(options, fit));
        for (std::size_t i = 0; i < profile.size(); ++i)
            out += (i ? "," : "") + std::string("{\"t\":") + jsonReal(profile[i].t, 10) +
                   ",\"u\":" + jsonReal(profile[i].u, 6) +
                   ",\"inside\":" + (profile[i].inside ? "true" : "false") + "}";
        out += "]";
    }
    out += ",\"points\":[";
    for (std::size_t i = 0; i < result.errors.size(); ++i) {
        const auto& point = result.errors[i];
        out += (i ? "," : "") + std::string("{\"row\":") + std::to_string(point.row) +
               ",\"standard\":" + jsonNumber(point.standard, 6) +
               ",\"delta\":" + jsonNumber(point.delta, 6) +
               ",\"text\":" + jsonString(core::trimmed(core::formatPointError(point.delta)));
        for (const core::MeasuredPoint& measured : lab.points)
            if (measured.row == point.row)
                out += ",\"resistance\":" + jsonReal(measured.resistance, 12) +
                       ",\"u\":" + jsonReal(measured.u.total(), 6);
        out += "}";
    }
    out += "],\"maxError\":" + jsonNumber(result.maxError, 6) +
           ",\"maxErrorRow\":" + std::to_string(result.maxErrorRow);
    if (lab.evaluated) {
        out += ",\"warnings\":[";
        for (std::size_t i = 0; i < lab.warnings.size(); ++i)
            out += (i ? "," : "") + jsonString(core::warningText(lab.warnings[i]));
        out += "]";
        if (lab.iec.tolerance != core::IecClass::None) {
            const char* verdicts[] = {"conforms", "does not conform", "undecided",
                                      "outside the class's range"};
            out += ",\"iec\":{\"class\":" + jsonString(core::iecClassName(lab.iec.tolerance)) +
                   ",\"result\":" + jsonString(verdicts[static_cast<int>(lab.iec.overall)]) + "}";
        }
    }
    if (!options.table.empty() && lab.evaluated && lab.fit.ok) {
        const core::TemperatureRange range = core::calibratedRange(lab.fit);
        out += ",\"table\":[";
        const auto rows =
            core::resistanceTable(lab.written, range.low, range.high, stepOption(options, lab.fit));
        for (std::size_t i = 0; i < rows.size(); ++i)
            out += (i ? "," : "") + std::string("{\"t\":") + jsonReal(rows[i].t, 10) +
                   ",\"R\":" + jsonReal(rows[i].r, 12) + ",\"dRdt\":" + jsonReal(rows[i].slope, 8) +
                   "}";
        out += "]";
    }
    return out + "}\n";
}

std::string millikelvin(double kelvin)
{
    return std::isfinite(kelvin) ? core::formatFixed(kelvin * 1000, 2) + " mK" : "-";
}

std::string plainOutput(const core::LabCalculation& lab, const core::CalibrationSheet& sheet,
                        const core::CalibrationExtras& extras, const FitOptions& options,
                        bool extended)
{
    const core::CalculationResult& result = lab.calculation;
    std::string out;
    for (const auto& [name, value] : writtenCoefficients(lab, sheet, extras))
        out += name + " = " + value + "\n";
    for (const auto& point : result.errors)
        out += "row " + std::to_string(point.row) +
               ": \xCE\x94 = " + core::formatPointError(point.delta) + "\n";
    out += core::formatMaxError(maxErrorPattern, result.maxError, result.maxErrorRow) + "\n";
    if (!extended || !lab.evaluated) return out;

    out += "model: " + core::modelText(lab, extras.settings) + "\n";
    const core::FitEvaluation& fit = lab.fit;
    if (fit.ok) {
        std::string u;
        for (std::size_t i = 0; i < fit.names.size(); ++i)
            if (std::isfinite(fit.u[i]))
                u += (u.empty() ? "" : ", ") + ("u(" + fit.names[i] + ") = ") +
                     core::formatGeneral(fit.u[i], 3);
        out += (u.empty() ? "no uncertainty" : u) + "\n";
        out += "dof = " + std::to_string(fit.dof) +
               ", chi2 = " + (std::isfinite(fit.chi2) ? core::formatGeneral(fit.chi2, 4) : "-") +
               (std::isfinite(fit.chi2Limit)
                    ? " (95 % limit " + core::formatGeneral(fit.chi2Limit, 4) + ")"
                    : "") +
               ", uncertainty from " + std::string(core::basisName(fit.basis)) + "\n";
        out += "u(t), k = 1 (* outside the calibrated range):";
        for (const auto& at : core::uncertaintyProfile(fit, stepOption(options, fit)))
            out += " " + core::formatGeneral(at.t, 8) + " °C " + millikelvin(at.u) +
                   (at.inside ? "" : "*") + ";";
        out.back() = '\n';
        for (const core::MeasuredPoint& point : lab.points) {
            double delta = NAN;
            for (const auto& left : lab.asLeft)
                if (left.row == point.row) delta = left.delta;
            out += "point " + std::to_string(point.row) + ": t std " +
                   core::formatFixed(point.standard, 5) + " °C, R " +
                   core::formatFixed(point.resistance, 6) + " ohm, \xCE\x94 " + millikelvin(delta) +
                   ", u " + millikelvin(point.u.total()) + "\n";
        }
    } else {
        out += "no uncertainty: " + lab.error + "\n";
    }
    for (const auto& warning : lab.warnings) out += "warning: " + core::warningText(warning) + "\n";
    if (lab.iec.tolerance != core::IecClass::None) {
        const char* verdicts[] = {"conforms to", "does not conform to", "cannot be decided for",
                                  "lies outside the range of"};
        out += "IEC 60751: the sensor " + std::string(verdicts[static_cast<int>(lab.iec.overall)]) +
               " class " + std::string(core::iecClassName(lab.iec.tolerance)) + "\n";
    }
    if (!options.table.empty() && fit.ok) {
        const core::TemperatureRange range = core::calibratedRange(fit);
        out += "t/°C\tR/ohm\tdR/dt/(ohm/K)\n";
        for (const auto& row :
             core::resistanceTable(lab.written, range.low, range.high, stepOption(options, fit)))
            out += core::formatGeneral(row.t, 8) + "\t" + core::formatFixed(row.r, 5) + "\t" +
                   core::formatFixed(row.slope, 6) + "\n";
    }
    return out;
}

// The report, and the calibration kept in the sensor's history.
int writeReportFile(const FitOptions& options, const core::LabCalculation& lab,
                    const core::CalibrationSheet& sheet, core::CalibrationExtras extras,
                    core::PlainTime now)
{
    if (!reportAvailable()) {
        return reportError(ExitUsage, "this qevctl was built without reports (QEV_BUILD_GUI=OFF)",
                           "report");
    }
    const core::AppFolders folders = labFolders(options.dataFolder);
    const auto historyPath = core::historyFile(folders.dataFolder);
    const core::HistoryLoad history = core::loadHistory(historyPath);
    core::ReportContent content;
    content.laboratory = core::readLaboratory(core::IniFile::load(folders.settingsRead));
    content.sheet = sheet;
    content.calculation = lab;
    content.issued = now;
    content.reportNumber =
        extras.certificate.reportNumber.empty()
            ? core::nextReportNumber(history.entries, content.laboratory.reportPrefix, now)
            : extras.certificate.reportNumber;
    content.history = core::historyOf(history.entries, extras.certificate.sensorId);
    content.extras = std::move(extras);
    std::string error;
    if (!writeReport(content, options.report, options.language != "ru", error)) {
        return reportError(ExitFailure, "cannot write " + options.report + ": " + error);
    }
    if (!content.extras.certificate.sensorId.empty()) {
        const core::WriteResult kept = core::appendHistory(
            historyPath,
            core::historyEntry(lab, sheet, content.extras, "report " + content.reportNumber, now));
        if (!kept.ok)
            reportEvent("the calibration could not be kept in " + historyPath.string() + ": " +
                        kept.error);
    }
    return ExitOk;
}

}  // namespace

int fitCommand(const GlobalOptions& global, const FitOptions& options)
{
    core::CalibrationSheet sheet;
    core::CalibrationExtras extras;
    bool extended = !options.standard.empty() || !options.uncertainty.empty() ||
                    !options.its90.empty() || !options.table.empty() || options.weighted ||
                    options.r0ab || !options.iec.empty();
    if (hasClbExtension(options.file)) {
        const auto loaded = core::loadClb(core::pathFromUtf8(options.file), sheet);
        if (!loaded.ok()) {
            return reportError(ExitFailure,
                               "Failed to load calibration data: " + options.file +
                                   (loaded.message.empty() ? "" : ": " + loaded.message));
        }
        const auto besideIt = core::extrasPath(core::pathFromUtf8(options.file));
        std::string error;
        std::error_code missing;
        if (std::filesystem::exists(besideIt, missing)) {
            if (!core::loadExtras(besideIt, extras, error)) {
                return reportError(ExitFailure, "cannot read " + besideIt.string() + ": " + error);
            }
            extended = true;
        }
    } else {
        // With a standard the readings are the thermometer's resistances, as the reference's.
        sheet.temperatureSource = !options.resistance && options.standard.empty();
        bool uncertainties = false;
        if (!readPointsFile(options.file, !options.standard.empty(), sheet, extras, uncertainties))
            return ExitFailure;
        extended = extended || uncertainties;
    }
    if (!options.oldFactors.empty()) {
        const auto factors = core::parseFactorList(options.oldFactors);
        if (!factors) return reportError(ExitUsage, "--old takes R0,A,B,C", "old");
        sheet.oldFactors = *factors;
    }
    if (!applyOptions(options, extras)) return ExitUsage;
    if (!options.uncertainty.empty()) {
        const auto u = numberOption(options.uncertainty);
        if (!u || !(*u > 0)) {
            return reportError(ExitUsage, "--uncertainty takes a standard uncertainty in K",
                               "uncertainty");
        }
        fillUncertainty(sheet, extras, *u);
    }

    const core::PlainTime now = core::systemClock().wallNow();
    std::optional<core::ReferenceStandard> standard;
    if (!extras.settings.standardId.empty()) {
        const auto path = standardsPath(options.registerFile, options.dataFolder);
        const core::StandardsLoad load = core::loadStandards(path);
        const core::ReferenceStandard* found =
            load.ok ? core::findStandard(load.standards, extras.settings.standardId) : nullptr;
        if (!found) {
            return reportError(ExitFailure,
                               "no standard " + extras.settings.standardId + " in " +
                                   path.string() + (load.ok ? "" : ": " + load.error),
                               "standard");
        }
        standard = *found;
        const std::vector<int> failed = core::applyStandard(sheet, extras, *standard);
        for (const int row : failed)
            reportError(ExitFailure, "row " + std::to_string(row) +
                                         ": the reference's resistance gives no temperature with " +
                                         standard->id);
        if (!failed.empty()) return ExitFailure;
        fillStandardUncertainty(sheet, extras, *standard);
    }

    const core::LabCalculation lab =
        core::calculateLab(sheet, extras, standard ? &*standard : nullptr, now);
    const auto& result = lab.calculation;
    switch (result.status) {
        case core::CalculationStatus::Ok:
        case core::CalculationStatus::NoTemperature:
            break;
        case core::CalculationStatus::NotANumber:
            return reportError(ExitFailure,
                               "The input string is not a number" + describeFocus(result.focus));
        case core::CalculationStatus::NotEnoughData:
            return reportError(ExitFailure, "Not enough data to calculate the factor values");
        case core::CalculationStatus::FitFailed:
            return reportError(ExitFailure, "the fit failed: " + result.detail);
    }
    if (!lab.error.empty()) reportEvent(lab.error);

    const std::string out = global.json ? jsonOutput(lab, sheet, extras, options)
                                        : plainOutput(lab, sheet, extras, options, extended);
    if (result.status == core::CalculationStatus::NoTemperature) {
        reportError(ExitFailure, "the new factors give no temperature for row " +
                                     std::to_string(result.focus.row));
        writeOut(out);
        return ExitFailure;
    }
    if (!writeOut(out)) return ExitFailure;
    if (!options.report.empty()) {
        core::CalibrationExtras reported = extras;
        if (extras.settings.model == core::FitModel::Its90)
            reported.settings.coefficients = lab.coefficientsText;
        return writeReportFile(options, lab, sheet, std::move(reported), now);
    }
    return ExitOk;
}

}  // namespace cli
