// SPDX-License-Identifier: GPL-3.0-or-later
// The register of reference standards: the lab's reference thermometers with their
// certificates (a Callendar-van Dusen equation for an industrial PRT, ITS-90 R(TPW) and
// subrange coefficients for an SPRT), kept in a file of the data folder that the calculator,
// the stable stretches and `qevctl standard` share. A point's t std is the standard's equation
// applied to the reference channel's resistance. Pure functions apart from load and save.
//
// The file (standards.ini, UTF-8) holds one section per standard, [Standard1], [Standard2],
// ... in the register's order:
//   ID=SPRT-0417            Type=25.5 ohm SPRT        Equation=ITS-90 (or CVD)
//   R0=... A=... B=... C=...                        (CVD)
//   RTPW=25.54321  Subrange4=a,b  Subrange7=a,b,c   (ITS-90: one key per subrange certified)
//   Certificate=...  Issuer=...  Traceability=...
//   Calibrated=2025-03-04  Due=2027-03-04           (yyyy-mm-dd)
//   U=0.0015  k=2  RangeLow=-189.3442  RangeHigh=419.527
// Numbers use a decimal point and are written so that they read back exactly.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/atomic_file.h"
#include "core/base/plain_time.h"
#include "core/calibration/cvd.h"
#include "core/calibration/its90.h"
#include "core/files/data_files.h"

namespace core {

enum class StandardEquation { Cvd, Its90 };

struct ReferenceStandard
{
    std::string id;    // unique in the register (letter case ignored)
    std::string type;  // what it is, free text ("25.5 ohm SPRT")
    StandardEquation equation = StandardEquation::Cvd;
    CvdFactors cvd;                       // Cvd
    double rtpw = 0;                      // Its90: R(TPW), ohms
    std::vector<Its90Calibration> its90;  // Its90: one per subrange certified (each with rtpw)
    std::string certificate;              // certificate number
    std::string issuer;                   // who calibrated it
    std::string traceability;             // the statement the report quotes
    std::string calibrated;               // yyyy-mm-dd
    std::string due;                      // yyyy-mm-dd: recalibration due
    double expandedUncertainty = 0;       // U, K, of the certificate
    double coverageFactor = 2;            // k
    double rangeLow = 0;                  // °C: the range the certificate covers
    double rangeHigh = 0;

    bool operator==(const ReferenceStandard&) const = default;
};

// What makes a standard unusable, in the order checked.
enum class StandardProblem {
    NoId,            // the ID is empty
    BadId,           // the ID has control characters or more than 64 bytes
    BadFactors,      // CVD: R0 not positive or a factor not a finite number
    NoSubrange,      // ITS-90: no subrange, R(TPW) not positive, or a subrange without its
                     // coefficients
    BadDates,        // a date that is not yyyy-mm-dd (empty is allowed)
    BadUncertainty,  // U negative or not finite, k not positive
    BadRange,        // the range's low end above its high end, or not finite
};

// The problems of `standard`; empty when it is usable.
std::vector<StandardProblem> standardProblems(const ReferenceStandard& standard);
// In English, for the command line.
std::string_view standardProblemText(StandardProblem problem);

// t std (°C) at the standard's resistance `r`: CVD by the precise inverse; ITS-90 in the
// certified subrange whose limits hold the result (the narrowest when several do, the one
// nearest when none does). Empty when the equation gives no temperature.
std::optional<double> standardTemperature(const ReferenceStandard& standard, double r);
// The ITS-90 subrange standardTemperature uses at `r` (0 for a CVD standard or none).
int standardSubrange(const ReferenceStandard& standard, double r);
// dR/dt (ohms per kelvin) of the standard at t (°C).
double standardSensitivity(const ReferenceStandard& standard, double t);
// The certificate's standard uncertainty U / k (K); 0 when none is given.
double standardUncertainty(const ReferenceStandard& standard);
// The due date lies before `date`'s day. False without a due date.
bool standardPastDue(const ReferenceStandard& standard, PlainTime date);
// t (°C) lies within the certificate's range (1 mK of slack); true when no range is given
// (low = high = 0).
bool standardCovers(const ReferenceStandard& standard, double t);

// The standard `id` (letter case ignored), or nullptr.
const ReferenceStandard* findStandard(std::span<const ReferenceStandard> standards,
                                      std::string_view id);

// The register's file in the data folder.
std::filesystem::path standardsFile(const std::filesystem::path& dataFolder);

struct StandardsLoad
{
    bool ok = true;  // false: the file could not be read (`error`); nothing was loaded
    std::string error;
    std::vector<ReferenceStandard> standards;
    // Sections that held no usable standard or repeated an ID, with why: they are kept out of
    // the register (and out of the file when it is saved again).
    std::vector<std::string> skipped;
};

// The register in the file's text.
StandardsLoad readStandards(std::string_view text);
// The register's file; a missing file is an empty register.
StandardsLoad loadStandards(const std::filesystem::path& path);
// The file's text for `standards`.
std::string standardsText(std::span<const ReferenceStandard> standards);
// Writes the file through a temporary file; the program's own name (standardsFile) is never
// written through a link, a name the user gave is.
WriteResult saveStandards(const std::filesystem::path& path,
                          std::span<const ReferenceStandard> standards,
                          NameOrigin origin = NameOrigin::Program);

// The standard's equation as one line of text for lists and reports: "CVD R0=... A=... B=...
// C=..." or "ITS-90 R(TPW)=... subrange 4: a=..., b=...; subrange 7: ...".
std::string standardEquationText(const ReferenceStandard& standard);

}  // namespace core
