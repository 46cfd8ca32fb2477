// SPDX-License-Identifier: GPL-3.0-or-later
// A calibration a lab can sign, beside the calculator's own arithmetic (calibration.h, which
// stays as it is): the reference standard applied to the reference's resistances, the
// points' uncertainties, the model (Callendar-van Dusen as the calculator fits it, weighted,
// R0, A, B alone, or an ITS-90 subrange for an SPRT), the GUM evaluation, the checks, the
// IEC 60751 class, the as-found errors; what a report and the history take from it; and the
// file beside a .clb that keeps all this (the .clb itself stays as it always was).
//
// The calculator window and qevctl both run these, so that they agree. Pure functions apart
// from the file functions.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/ini_file.h"
#include "core/calibration/calibration.h"
#include "core/calibration/calibration_checks.h"
#include "core/calibration/calibration_uncertainty.h"
#include "core/calibration/reference_standards.h"
#include "core/calibration/sensor_history.h"

namespace core {

enum class FitModel {
    Cvd,          // the calculator's fit (five points or more), or weighted
    CvdWithoutC,  // R0, A, B alone from four points or more, all at or above 0 °C
    Its90,        // an SPRT: the coefficients of one ITS-90 subrange
};

// How the calculation runs.
struct LabSettings
{
    std::string standardId;  // the reference standard on the reference channel; empty: none
    FitModel model = FitModel::Cvd;
    bool weighted = false;     // the weighted fit's factors are the new factors
    int subrange = 7;          // ITS-90
    std::string rtpw;          // ITS-90: R(TPW) of the SPRT under test, ohms
    std::string coefficients;  // ITS-90: the fitted (or edited) coefficients, "a, b, ..."

    bool operator==(const LabSettings&) const = default;
};

// What a table row carries beside the calculator's table: the reference's resistance and the
// point's standard uncertainty by its parts, as texts in mK (empty: none).
struct LabRow
{
    std::string referenceResistance;  // ohms; with a standard, t std follows from it
    std::string statistical;          // mK
    std::string resolution;           // mK
    std::string reference;            // mK: the standard's certificate

    bool operator==(const LabRow&) const = default;
};

// The report's texts the user enters.
struct CertificateInfo
{
    std::string reportNumber;  // empty: the next free one when the report is written
    std::string customer;
    std::string customerAddress;
    std::string sensorId;
    std::string sensorType;
    std::string sensorSerial;
    std::string readoutSerial;
    std::string channel;
    std::string conditions;
    std::string calibrationDate;  // yyyy-mm-dd; empty: the day of the report
    std::string performedBy;
    std::string approvedBy;
    std::string remarks;
    IecClass iecClass = IecClass::None;
    IecElement iecElement = IecElement::WireWound;
    double tableStep = 0;  // °C of the R-T table; 0: chosen from the range

    bool operator==(const CertificateInfo&) const = default;
};

// Everything the calculator keeps beside the .clb file.
struct CalibrationExtras
{
    LabSettings settings;
    std::array<LabRow, CalibrationSheet::rows> rows;  // rows[row - 1]
    CertificateInfo certificate;

    LabRow& row(int number) { return rows.at(static_cast<std::size_t>(number - 1)); }
    const LabRow& row(int number) const { return rows.at(static_cast<std::size_t>(number - 1)); }
    bool operator==(const CalibrationExtras&) const = default;
};

// The laboratory, from [Laboratory] of qev.ini: Name, Address, Accreditation, ReportPrefix.
struct Laboratory
{
    std::string name;
    std::string address;
    std::string accreditation;
    std::string reportPrefix;

    bool operator==(const Laboratory&) const = default;
};
Laboratory readLaboratory(const IniFile& ini);
void writeLaboratory(IniFile& ini, const Laboratory& laboratory);

// --- The file beside a .clb ---
//
// NAME.clbx beside NAME.clb: INI text ([Calibration], [Rows] with RRef<n>, UStat<n>, URes<n>,
// URef<n>, [Certificate]). A .clb opened without one has none of these; one written by
// this program is never read by the calculator's .clb reader.

std::filesystem::path extrasPath(const std::filesystem::path& clb);
std::string extrasText(const CalibrationExtras& extras);
CalibrationExtras readExtras(std::string_view text);
WriteResult saveExtras(const CalibrationExtras& extras, const std::filesystem::path& path);
// The extras of `path`; defaults when the file does not exist. False (with `error`) when it
// exists and cannot be read.
bool loadExtras(const std::filesystem::path& path, CalibrationExtras& extras, std::string& error);

// --- The points of `qevctl fit` ---
//
// POINTS.csv: one point a line, "t_std;reading" (with a reference standard "R_ref;reading":
// the reference's resistance), optionally followed by ";u", the point's standard uncertainty
// in K. The fields between the ";" go, without the white space around them and as typed (a
// decimal comma stays: the calculation reads them as the window reads its cells), to the next
// row: t std to column 2 (R_ref to the row's reference resistance), the reading to column 3,
// u (a number, not below 0) in mK to the row's statistical uncertainty. A "#" starts a comment
// that runs to the line's end; a line with nothing else is skipped. Lines end at LF (a CR
// before it goes with the white space).

enum class PointsStatus {
    Ok,
    NotAPoint,       // line `line` (1-based) holds text but not two or three fields
    TooManyPoints,   // more points than the sheet has rows
    BadUncertainty,  // line `line`: its third field is no number of K (in mK either)
};

struct PointsReadResult
{
    PointsStatus status = PointsStatus::Ok;
    int line = 0;                // NotAPoint, BadUncertainty: the line
    int points = 0;              // rows filled, 1..points (on a failure, those before it)
    bool uncertainties = false;  // a point had its uncertainty

    bool ok() const { return status == PointsStatus::Ok; }
};

// Reads the points of `text` into rows 1, 2, ... of `sheet` and `extras`; the rest stays.
PointsReadResult readPoints(std::string_view text, bool withStandard, CalibrationSheet& sheet,
                            CalibrationExtras& extras);

// --- The reference standard ---

// t std of every row with a reference resistance, through `standard`, written into column 2
// with five decimals as the calculator writes temperatures. Returns the rows whose resistance
// is not a number or gives no temperature (their column 2 is left as it was).
std::vector<int> applyStandard(CalibrationSheet& sheet, const CalibrationExtras& extras,
                               const ReferenceStandard& standard);

// A point's standard uncertainty from a stretch: the means of the reference and the test
// channel (each `meanUncertainty` with its autocorrelation, turned into K by the slopes)
// combined as independent, the readout's resolution of both readings, and the standard's
// certificate.
struct StretchStatistics
{
    std::size_t count = 0;
    double deviation = 0;        // in the channel's unit
    double autocorrelation = 0;  // lag one
};
PointUncertainty stretchUncertainty(const StretchStatistics& reference, double referenceSlope,
                                    const StretchStatistics& test, double testSlope,
                                    double resolution, const ReferenceStandard* standard);

// The readout's resolution (its resistance is printed to 1e-5 ohm, its temperature to 1e-4 °C)
// as a temperature uncertainty (K) of one point: both channels' readings, rectangular. A
// channel read as a resistance needs its slope (ohms per K).
double readoutResolution(bool referenceResistance, double referenceSlope, bool testResistance,
                         double testSlope);

// --- The calculation ---

struct LabCalculation
{
    // The calculator's own outcome: its status, focus, messages; the errors of the new
    // factors as written (column 4); the clipboard text when factors were fitted.
    CalculationResult calculation;
    // The lab's evaluation, when the calculation got that far.
    bool evaluated = false;
    std::string error;  // not evaluated after an ok calculation: why (in English)
    std::vector<MeasuredPoint> points;
    FitEvaluation fit;
    CalibrationCurve written;         // the new factors or coefficients as they stand
    std::vector<PointError> asLeft;   // Δ of `written` (precise inverse), K
    std::vector<PointError> asFound;  // Δ of the old factors, when they are numbers
    std::vector<CalibrationWarning> warnings;
    IecCheck iec;
    std::optional<ReferenceStandard> standard;
    std::string coefficientsText;  // ITS-90: the coefficients as LabSettings keeps them
};

// The model's status beside CalculationStatus: R0, A, B alone with a point below 0 °C or
// fewer than four points, ITS-90 without a usable R(TPW) or subrange.
// Calculate: the calculator's calculate() for the CVD model (then the weighted factors replace the
// new ones when asked for), the R0, A, B fit, or the ITS-90 fit; then the evaluation. The
// sheet gets the new factors and column 4 as the calculator writes them.
LabCalculation calculateLab(CalibrationSheet& sheet, const CalibrationExtras& extras,
                            const ReferenceStandard* standard, PlainTime date);

// Error: the errors of the new factors (or ITS-90 coefficients) as they stand, then the
// evaluation.
LabCalculation reportLab(CalibrationSheet& sheet, const CalibrationExtras& extras,
                         const ReferenceStandard* standard, PlainTime date);

// "a, b, ..." with nine significant digits, as the calculator shows them.
std::string coefficientsText(const std::vector<double>& coefficients);

// --- What a report prints ---

struct TableRow
{
    double t = 0;
    double r = 0;
    double slope = 0;  // dR/dt, ohms per K
};
// R and dR/dt of the curve from `low` to `high` (°C) at multiples of `step` with both ends.
std::vector<TableRow> resistanceTable(const CalibrationCurve& curve, double low, double high,
                                      double step);

// The model in words, in English: "Callendar-van Dusen (R0, A, B, C), unweighted least squares".
std::string modelText(const LabCalculation& calculation, const LabSettings& settings);

// Everything a report shows.
struct ReportContent
{
    Laboratory laboratory;
    CalibrationSheet sheet;
    CalibrationExtras extras;
    LabCalculation calculation;
    std::string reportNumber;
    PlainTime issued = 0;
    std::vector<HistoryEntry> history;  // the sensor's calibrations before this one
};

// A history entry of this calculation for `event`, dated `date`.
HistoryEntry historyEntry(const LabCalculation& calculation, const CalibrationSheet& sheet,
                          const CalibrationExtras& extras, std::string event, PlainTime date);

}  // namespace core
