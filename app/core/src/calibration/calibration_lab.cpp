// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/calibration/calibration_lab.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/atomic_file.h"
#include "core/base/numbers.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"

namespace core {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view laboratorySection = "Laboratory";
constexpr std::string_view calibrationSection = "Calibration";
constexpr std::string_view rowsSection = "Rows";
constexpr std::string_view certificateSection = "Certificate";
// What the thermometer prints: resistances to 1e-5 ohm, temperatures to 1e-4 °C.
constexpr double resistanceStep = 1e-5;
constexpr double temperatureStep = 1e-4;
constexpr std::size_t maxExtrasBytes = std::size_t{1} << 20;

std::string_view modelKey(FitModel model)
{
    switch (model) {
        case FitModel::Cvd:
            return "CVD";
        case FitModel::CvdWithoutC:
            return "CVD R0 A B";
        case FitModel::Its90:
            return "ITS-90";
    }
    return "CVD";
}

FitModel modelOf(std::string_view key)
{
    for (const FitModel model : {FitModel::CvdWithoutC, FitModel::Its90})
        if (equalsIgnoringCase(trimmed(key), modelKey(model))) return model;
    return FitModel::Cvd;
}

// The certificate's texts by their keys in the .clbx file.
template <class Info>
auto certificateTexts(Info& c)
{
    using Text = decltype(&c.reportNumber);
    return std::array<std::pair<const char*, Text>, 13>{{{"ReportNumber", &c.reportNumber},
                                                         {"Customer", &c.customer},
                                                         {"CustomerAddress", &c.customerAddress},
                                                         {"SensorId", &c.sensorId},
                                                         {"SensorType", &c.sensorType},
                                                         {"SensorSerial", &c.sensorSerial},
                                                         {"ReadoutSerial", &c.readoutSerial},
                                                         {"Channel", &c.channel},
                                                         {"Conditions", &c.conditions},
                                                         {"CalibrationDate", &c.calibrationDate},
                                                         {"PerformedBy", &c.performedBy},
                                                         {"ApprovedBy", &c.approvedBy},
                                                         {"Remarks", &c.remarks}}};
}

// A text of the table's kind as a number; NaN when it is empty or not one.
double valueOf(std::string_view text)
{
    double value = nan;
    if (!parseCalibrationValue(text, value)) return nan;
    return value;
}

// An uncertainty text in mK as kelvin; 0 when empty or not a number of at least 0.
double millikelvin(std::string_view text)
{
    const double value = valueOf(text);
    return value >= 0 ? value / 1000 : 0;
}

// The calculation's points with their uncertainties.
std::vector<MeasuredPoint> measuredPoints(const CalibrationPoints& points,
                                          const CalibrationExtras& extras)
{
    std::vector<MeasuredPoint> measured;
    for (std::size_t i = 0; i < points.rows.size(); ++i) {
        const LabRow& row = extras.row(points.rows[i]);
        measured.push_back({points.rows[i],
                            points.standard[i],
                            points.resistance[i],
                            {millikelvin(row.statistical), millikelvin(row.resolution),
                             millikelvin(row.reference)}});
    }
    return measured;
}

CalculationResult stoppedWith(CalculationStatus status, std::string detail = {})
{
    CalculationResult result;
    result.status = status;
    result.detail = std::move(detail);
    return result;
}

FitEvaluation evaluateModel(const std::vector<MeasuredPoint>& points, const LabSettings& settings)
{
    switch (settings.model) {
        case FitModel::Cvd:
            return evaluateCvdFit(points, CvdTerms::Automatic, settings.weighted);
        case FitModel::CvdWithoutC:
            return evaluateCvdFit(points, CvdTerms::WithoutC, settings.weighted);
        case FitModel::Its90:
            return evaluateIts90Fit(points, settings.subrange, valueOf(settings.rtpw),
                                    settings.weighted);
    }
    return {};
}

// Column 4 and the largest error as reportErrors writes them, for the curve of an ITS-90
// calibration.
CalculationResult its90Errors(CalibrationSheet& sheet, const CalibrationPoints& points,
                              const Its90Calibration& calibration)
{
    CalculationResult result;
    for (int row = 1; row <= CalibrationSheet::rows; ++row)
        sheet.cell(row, CalibrationSheet::errorColumn).clear();
    for (std::size_t i = 0; i < points.rows.size(); ++i) {
        const auto t = its90Temperature(calibration, points.resistance[i]);
        if (!t) {
            result.status = CalculationStatus::NoTemperature;
            result.focus = {CalculationFocus::Target::Cell, points.rows[i],
                            CalibrationSheet::readingColumn, 0};
            result.errors.clear();
            for (int row = 1; row <= CalibrationSheet::rows; ++row)
                sheet.cell(row, CalibrationSheet::errorColumn).clear();
            return result;
        }
        const double delta = points.standard[i] - *t;
        result.errors.push_back({points.rows[i], points.standard[i], delta});
        if (std::fabs(delta) > result.maxError) {
            result.maxError = std::fabs(delta);
            result.maxErrorRow = points.rows[i];
        }
        sheet.cell(points.rows[i], CalibrationSheet::errorColumn) = formatPointError(delta);
    }
    return result;
}

std::optional<Its90Calibration> its90Of(const LabSettings& settings, const std::string& text)
{
    Its90Calibration calibration{settings.subrange, valueOf(settings.rtpw), parseNumberList(text)};
    const Its90Subrange* range = its90Subrange(settings.subrange);
    if (!range || calibration.coefficients.size() != range->coefficients.size() ||
        !(calibration.rtpw > 0))
        return std::nullopt;
    return calibration;
}

// Everything after the calculator's own part: the evaluation of the points against the
// written curve, the checks, the class.
void evaluate(LabCalculation& lab, const CalibrationSheet& sheet, const CalibrationExtras& extras,
              const ReferenceStandard* standard, PlainTime date,
              std::optional<FitEvaluation> fitted = std::nullopt)
{
    if (standard) lab.standard = *standard;
    CalibrationPoints gathered;
    if (!gatherPoints(sheet, gathered).ok()) return;
    lab.points = measuredPoints(gathered, extras);
    lab.fit = fitted ? std::move(*fitted) : evaluateModel(lab.points, extras.settings);
    if (!lab.fit.ok) lab.error = lab.fit.error;

    const LabSettings& settings = extras.settings;
    bool writtenKnown = false;
    if (settings.model == FitModel::Its90) {
        const std::string& text =
            lab.coefficientsText.empty() ? settings.coefficients : lab.coefficientsText;
        if (const auto calibration = its90Of(settings, text)) {
            lab.written.kind = CalibrationCurve::Kind::Its90;
            lab.written.its90 = *calibration;
            writtenKnown = true;
        }
    } else {
        std::array<double, 4> f{};
        writtenKnown = true;
        for (std::size_t i = 0; i < 4; ++i)
            writtenKnown = writtenKnown && parseCalibrationValue(sheet.newFactors[i], f[i]);
        lab.written.cvd = {f[0], f[1], f[2], f[3]};
    }
    if (writtenKnown)
        for (const MeasuredPoint& point : lab.points)
            if (const auto t = lab.written.temperature(point.resistance))
                lab.asLeft.push_back({point.row, point.standard, point.standard - *t});
    std::array<double, 4> old{};
    bool oldKnown = true;
    for (std::size_t i = 0; i < 4; ++i)
        oldKnown = oldKnown && parseCalibrationValue(sheet.oldFactors[i], old[i]);
    if (oldKnown)
        for (const MeasuredPoint& point : lab.points)
            if (const auto t =
                    cvdTemperaturePrecise({old[0], old[1], old[2], old[3]}, point.resistance))
                lab.asFound.push_back({point.row, point.standard, point.standard - *t});

    const bool below = std::any_of(lab.points.begin(), lab.points.end(),
                                   [](const MeasuredPoint& p) { return p.standard < 0; });
    lab.warnings = checkPoints(lab.points, settings.model == FitModel::Cvd && below);
    if (standard) {
        if (standardPastDue(*standard, date)) {
            CalibrationWarning due{CheckKind::StandardPastDue};
            due.name = standard->id;
            due.text = standard->due;
            lab.warnings.push_back(due);
        }
        CalibrationWarning outside{CheckKind::OutsideStandardRange};
        for (const MeasuredPoint& point : lab.points)
            if (!standardCovers(*standard, point.standard)) outside.rows.push_back(point.row);
        if (!outside.rows.empty()) lab.warnings.push_back(outside);
    }
    for (CalibrationWarning& warning : checkFit(lab.fit))
        lab.warnings.push_back(std::move(warning));

    if (extras.certificate.iecClass != IecClass::None) {
        const double r0 = writtenKnown ? lab.written.resistance(0)
                                       : (lab.fit.ok ? lab.fit.curve.resistance(0) : nan);
        lab.iec = checkIecClass(lab.points, r0, extras.certificate.iecClass,
                                extras.certificate.iecElement);
    }
    lab.evaluated = true;
}

// After a fit of the lab's own: the new factors as the calculator writes them, its error
// report of them and the clipboard.
void writeCvdFactors(LabCalculation& lab, CalibrationSheet& sheet, const CvdFactors& factors)
{
    sheet.newFactors = formatNewFactors(factors);
    lab.calculation = reportErrors(sheet);
    lab.calculation.fitted = factors;
    lab.calculation.clipboard = factorsClipboardText(sheet.newFactors);
}

}  // namespace

Laboratory readLaboratory(const IniFile& ini)
{
    return {ini.readString(laboratorySection, "Name"), ini.readString(laboratorySection, "Address"),
            ini.readString(laboratorySection, "Accreditation"),
            ini.readString(laboratorySection, "ReportPrefix")};
}

void writeLaboratory(IniFile& ini, const Laboratory& laboratory)
{
    ini.writeString(laboratorySection, "Name", laboratory.name);
    ini.writeString(laboratorySection, "Address", laboratory.address);
    ini.writeString(laboratorySection, "Accreditation", laboratory.accreditation);
    ini.writeString(laboratorySection, "ReportPrefix", laboratory.reportPrefix);
}

std::filesystem::path extrasPath(const std::filesystem::path& clb)
{
    std::filesystem::path path = clb;
    path.replace_extension(".clbx");
    return path;
}

std::string extrasText(const CalibrationExtras& extras)
{
    IniFile ini;
    const LabSettings& s = extras.settings;
    ini.writeString(calibrationSection, "Standard", s.standardId);
    ini.writeString(calibrationSection, "Model", modelKey(s.model));
    ini.writeBool(calibrationSection, "Weighted", s.weighted);
    ini.writeInteger(calibrationSection, "Subrange", s.subrange);
    ini.writeString(calibrationSection, "RTPW", s.rtpw);
    ini.writeString(calibrationSection, "Coefficients", s.coefficients);
    for (int row = 1; row <= CalibrationSheet::rows; ++row) {
        const LabRow& r = extras.row(row);
        const std::string n = std::to_string(row);
        const std::pair<const char*, const std::string*> keys[] = {{"RRef", &r.referenceResistance},
                                                                   {"UStat", &r.statistical},
                                                                   {"URes", &r.resolution},
                                                                   {"URef", &r.reference}};
        for (const auto& [key, value] : keys)
            if (!value->empty()) ini.writeString(rowsSection, key + n, *value);
    }
    const CertificateInfo& c = extras.certificate;
    for (const auto& [key, value] : certificateTexts(c))
        ini.writeString(certificateSection, key, *value);
    ini.writeString(certificateSection, "IecClass", iecClassName(c.iecClass));
    ini.writeString(certificateSection, "IecElement",
                    c.iecElement == IecElement::Film ? "film" : "wire-wound");
    ini.writeString(certificateSection, "TableStep", formatShortest(c.tableStep));
    return ini.text();
}

PointsReadResult readPoints(std::string_view text, bool withStandard, CalibrationSheet& sheet,
                            CalibrationExtras& extras)
{
    PointsReadResult result;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        std::vector<std::string_view> fields;
        for (std::size_t start = 0;;) {
            const std::size_t separator = line.find(';', start);
            fields.push_back(trimmed(line.substr(start, separator - start)));
            if (separator == std::string_view::npos) break;
            start = separator + 1;
        }
        if (fields.size() < 2 || fields.size() > 3) {
            result.status = PointsStatus::NotAPoint;
            result.line = number;
            return result;
        }
        if (result.points == CalibrationSheet::rows) {
            result.status = PointsStatus::TooManyPoints;
            return result;
        }
        const int row = ++result.points;
        if (withStandard)
            extras.row(row).referenceResistance = fields[0];
        else
            sheet.cell(row, CalibrationSheet::standardColumn) = fields[0];
        sheet.cell(row, CalibrationSheet::readingColumn) = fields[1];
        if (fields.size() == 3) {
            // Kept in mK: a number of K that is none in mK is none.
            double u = 0;
            if (!parseCalibrationValue(fields[2], u) || u < 0 || !isFiniteValue(u * 1000)) {
                result.status = PointsStatus::BadUncertainty;
                result.line = number;
                return result;
            }
            extras.row(row).statistical = formatShortest(u * 1000);
            result.uncertainties = true;
        }
    }
    return result;
}

CalibrationExtras readExtras(std::string_view text)
{
    const IniFile ini = IniFile::parse(text);
    CalibrationExtras extras;
    LabSettings& s = extras.settings;
    s.standardId = ini.readString(calibrationSection, "Standard");
    s.model = modelOf(ini.readString(calibrationSection, "Model"));
    s.weighted = ini.readBool(calibrationSection, "Weighted", false);
    s.subrange = ini.readInteger(calibrationSection, "Subrange", 7);
    if (!its90Subrange(s.subrange)) s.subrange = 7;
    s.rtpw = ini.readString(calibrationSection, "RTPW");
    s.coefficients = ini.readString(calibrationSection, "Coefficients");
    for (int row = 1; row <= CalibrationSheet::rows; ++row) {
        LabRow& r = extras.row(row);
        const std::string n = std::to_string(row);
        r.referenceResistance = ini.readString(rowsSection, "RRef" + n);
        r.statistical = ini.readString(rowsSection, "UStat" + n);
        r.resolution = ini.readString(rowsSection, "URes" + n);
        r.reference = ini.readString(rowsSection, "URef" + n);
    }
    CertificateInfo& c = extras.certificate;
    for (const auto& [key, value] : certificateTexts(c))
        *value = ini.readString(certificateSection, key);
    c.iecClass =
        iecClassByName(ini.readString(certificateSection, "IecClass")).value_or(IecClass::None);
    c.iecElement = equalsIgnoringCase(ini.readString(certificateSection, "IecElement"), "film")
                       ? IecElement::Film
                       : IecElement::WireWound;
    const double step = parseValue(ini.readString(certificateSection, "TableStep"));
    c.tableStep = step > 0 && std::isfinite(step) ? step : 0;
    return extras;
}

WriteResult saveExtras(const CalibrationExtras& extras, const std::filesystem::path& path)
{
    WriteResult result;
    result.path = path;
    result.ok = writeFileAtomically(path, extrasText(extras), &result.error);
    return result;
}

bool loadExtras(const std::filesystem::path& path, CalibrationExtras& extras, std::string& error)
{
    std::error_code exists;
    if (!std::filesystem::exists(path, exists)) {
        extras = {};
        return true;
    }
    FileError failure;
    const auto bytes = readRegularFile(path, maxExtrasBytes, failure);
    if (!bytes) {
        error = failure.message();
        return false;
    }
    extras = readExtras(*bytes);
    return true;
}

std::vector<int> applyStandard(CalibrationSheet& sheet, const CalibrationExtras& extras,
                               const ReferenceStandard& standard)
{
    std::vector<int> failed;
    for (int row = 1; row <= CalibrationSheet::rows; ++row) {
        const std::string& text = extras.row(row).referenceResistance;
        if (trimmed(text).empty()) continue;
        const double r = valueOf(text);
        const auto t = std::isfinite(r) ? standardTemperature(standard, r) : std::nullopt;
        if (!t) {
            failed.push_back(row);
            continue;
        }
        // A value that rounds to zero is written without a sign.
        sheet.cell(row, CalibrationSheet::standardColumn) =
            formatFixed(std::fabs(*t) < 0.5e-5 ? 0.0 : *t, 5);
    }
    return failed;
}

PointUncertainty stretchUncertainty(const StretchStatistics& reference, double referenceSlope,
                                    const StretchStatistics& test, double testSlope,
                                    double resolution, const ReferenceStandard* standard)
{
    const double ur =
        meanUncertainty(reference.count, reference.deviation, reference.autocorrelation) /
        std::fabs(referenceSlope);
    const double ut =
        meanUncertainty(test.count, test.deviation, test.autocorrelation) / std::fabs(testSlope);
    PointUncertainty u;
    u.statistical = std::hypot(std::isfinite(ur) ? ur : 0, std::isfinite(ut) ? ut : 0);
    u.resolution = resolution;
    u.reference = standard ? standardUncertainty(*standard) : 0;
    return u;
}

double readoutResolution(bool referenceResistance, double referenceSlope, bool testResistance,
                         double testSlope)
{
    const auto one = [](bool resistance, double slope) {
        return resistance ? resolutionUncertainty(resistanceStep) / std::fabs(slope)
                          : resolutionUncertainty(temperatureStep);
    };
    return std::hypot(one(referenceResistance, referenceSlope), one(testResistance, testSlope));
}

std::string coefficientsText(const std::vector<double>& coefficients)
{
    std::string text;
    for (std::size_t i = 0; i < coefficients.size(); ++i)
        text += (i ? ", " : "") + formatExponent(coefficients[i], 8);
    return text;
}

LabCalculation calculateLab(CalibrationSheet& sheet, const CalibrationExtras& extras,
                            const ReferenceStandard* standard, PlainTime date)
{
    LabCalculation lab;
    const LabSettings& settings = extras.settings;
    if (settings.model == FitModel::Cvd) {
        lab.calculation = calculate(sheet);
        const auto status = lab.calculation.status;
        if (status != CalculationStatus::Ok && status != CalculationStatus::NoTemperature)
            return lab;
        if (!settings.weighted) {
            evaluate(lab, sheet, extras, standard, date);
            return lab;
        }
        CalibrationPoints gathered;
        gatherPoints(sheet, gathered);
        FitEvaluation fit =
            evaluateCvdFit(measuredPoints(gathered, extras), CvdTerms::Automatic, true);
        if (!fit.ok) {
            // The calculator's own factors stay; the user is told why the weighted ones are not.
            lab.error = fit.error;
            evaluate(lab, sheet, extras, standard, date);
            return lab;
        }
        writeCvdFactors(lab, sheet, fit.curve.cvd);
        evaluate(lab, sheet, extras, standard, date, std::move(fit));
        return lab;
    }

    CalibrationPoints gathered;
    lab.calculation = gatherPoints(sheet, gathered);
    if (!lab.calculation.ok()) return lab;
    const std::vector<MeasuredPoint> points = measuredPoints(gathered, extras);
    if (settings.model == FitModel::CvdWithoutC) {
        if (points.size() < 4) {
            lab.calculation = stoppedWith(CalculationStatus::NotEnoughData);
            return lab;
        }
        sheet.newFactors = {};
        FitEvaluation fit = evaluateCvdFit(points, CvdTerms::WithoutC, settings.weighted);
        if (!fit.ok) {
            lab.calculation = stoppedWith(CalculationStatus::FitFailed, fit.error);
            return lab;
        }
        writeCvdFactors(lab, sheet, fit.curve.cvd);
        evaluate(lab, sheet, extras, standard, date, std::move(fit));
        return lab;
    }

    // ITS-90: the SPRT's coefficients; column 4 gets their errors.
    const double rtpw = valueOf(settings.rtpw);
    if (!(rtpw > 0)) {
        lab.calculation =
            stoppedWith(CalculationStatus::FitFailed, "R(TPW) is not a positive number");
        return lab;
    }
    FitEvaluation fit = evaluateIts90Fit(points, settings.subrange, rtpw, settings.weighted);
    if (!fit.ok) {
        lab.calculation = stoppedWith(CalculationStatus::FitFailed, fit.error);
        return lab;
    }
    lab.coefficientsText = coefficientsText(fit.values);
    const auto written = its90Of(settings, lab.coefficientsText);
    lab.calculation = its90Errors(sheet, gathered, written ? *written : fit.curve.its90);
    evaluate(lab, sheet, extras, standard, date, std::move(fit));
    return lab;
}

LabCalculation reportLab(CalibrationSheet& sheet, const CalibrationExtras& extras,
                         const ReferenceStandard* standard, PlainTime date)
{
    LabCalculation lab;
    const LabSettings& settings = extras.settings;
    if (settings.model != FitModel::Its90) {
        lab.calculation = reportErrors(sheet);
        if (!lab.calculation.ok()) return lab;
        evaluate(lab, sheet, extras, standard, date);
        return lab;
    }
    CalibrationPoints gathered;
    lab.calculation = gatherPoints(sheet, gathered);
    if (!lab.calculation.ok()) return lab;
    const auto calibration = its90Of(settings, settings.coefficients);
    if (!calibration) {
        lab.calculation = stoppedWith(CalculationStatus::FitFailed,
                                      "The ITS-90 coefficients or R(TPW) are not numbers");
        return lab;
    }
    lab.coefficientsText = settings.coefficients;
    lab.calculation = its90Errors(sheet, gathered, *calibration);
    if (!lab.calculation.ok()) return lab;
    evaluate(lab, sheet, extras, standard, date);
    return lab;
}

std::vector<TableRow> resistanceTable(const CalibrationCurve& curve, double low, double high,
                                      double step)
{
    std::vector<TableRow> rows;
    if (!(step > 0) || !std::isfinite(low) || !std::isfinite(high) || low > high) return rows;
    std::vector<double> at{low};
    // At most a few thousand rows, whatever the step asked for.
    if ((high - low) / step > 5000) step = (high - low) / 5000;
    for (double t = std::ceil(low / step) * step; t < high; t += step)
        if (t > low + step * 1e-9) at.push_back(std::round(t / step * 1e6) / 1e6 * step);
    if (high > low) at.push_back(high);
    for (const double t : at) {
        const double r = curve.resistance(t);
        if (std::isfinite(r)) rows.push_back({t, r, curve.sensitivity(t)});
    }
    return rows;
}

std::string modelText(const LabCalculation& calculation, const LabSettings& settings)
{
    const std::string weighting =
        settings.weighted ? "weighted by the points' uncertainties" : "unweighted";
    switch (settings.model) {
        case FitModel::Cvd: {
            const bool c = calculation.fit.ok && calculation.fit.parameterCount > 3;
            return std::string("Callendar-van Dusen ") +
                   (c ? "R0, A, B, C" : "R0, A, B (C of IEC 60751)") + ", least squares in R, " +
                   weighting;
        }
        case FitModel::CvdWithoutC:
            return "Callendar-van Dusen R0, A, B (C of IEC 60751) from points at or above 0 °C, "
                   "least squares in R, " +
                   weighting;
        case FitModel::Its90: {
            const Its90Subrange* range = its90Subrange(settings.subrange);
            std::string text = "ITS-90 subrange " + std::to_string(settings.subrange);
            if (range)
                text += " (" + formatGeneral(range->low, 7) + " to " +
                        formatGeneral(range->high, 7) + " °C)";
            return text + ", least squares in W, " + weighting;
        }
    }
    return {};
}

HistoryEntry historyEntry(const LabCalculation& calculation, const CalibrationSheet& sheet,
                          const CalibrationExtras& extras, std::string event, PlainTime date)
{
    HistoryEntry entry;
    entry.sensorId = std::string(trimmed(extras.certificate.sensorId));
    entry.date = formatPlainTime(date, "yyyy-mm-dd hh:nn");
    entry.event = std::move(event);
    entry.oldFactors = sheet.oldFactors;
    const LabSettings& settings = extras.settings;
    if (settings.model == FitModel::Its90) {
        entry.model = "ITS-90 subrange " + std::to_string(settings.subrange);
        const std::string coefficients = calculation.coefficientsText.empty()
                                             ? settings.coefficients
                                             : calculation.coefficientsText;
        entry.newFactors = {settings.rtpw, coefficients, "", ""};
        entry.r0 = valueOf(settings.rtpw);
        // dW/dt at the triple point of water: W_r's slope there, the deviation's is far
        // smaller.
        entry.sensitivity = its90ReferenceSlope(0.01);
    } else {
        entry.model = std::string(modelKey(settings.model));
        entry.newFactors = sheet.newFactors;
        entry.r0 = valueOf(sheet.newFactors[0]);
        entry.sensitivity = valueOf(sheet.newFactors[1]);
    }
    if (!std::isfinite(entry.r0)) entry.r0 = 0;
    if (!std::isfinite(entry.sensitivity)) entry.sensitivity = 0;
    for (const PointError& point : calculation.asFound)
        entry.asFound.push_back({0, point.standard, point.delta});
    return entry;
}

}  // namespace core
