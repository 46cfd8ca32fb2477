// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration history of the sensors: every calibration written to a channel or saved in a
// report, kept per sensor ID in one file of the data folder (calibration_history.txt), so
// that the calculator shows how a sensor's R0 drifts and the reports get unique numbers.
//
// The file is UTF-8 text: a first line "# QevGraph calibration history 1", then one
// calibration a line, fields separated by tabs: sensor ID, date and time ("yyyy-mm-dd
// hh:nn"), what was done ("channel 2", "report LAB-20261214-01"), the model ("CVD",
// "CVD R0 A B", "ITS-90 subrange 7"), the old factors R0, A, B, C, the new factors R0, A, B,
// C (texts as the calculator shows them), R0 (or R(TPW)), its sensitivity (A, or dW/dt at the
// triple point of water, per K), and the as-found errors as "t:Δ" pairs separated by ";".
// Lines that do not read so are skipped and kept as they are.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/plain_time.h"
#include "core/calibration/calibration.h"
#include "core/files/data_files.h"

namespace core {

struct HistoryEntry
{
    std::string sensorId;
    std::string date;   // yyyy-mm-dd hh:nn
    std::string event;  // "channel 1", "report ..."
    std::string model;
    std::array<std::string, 4> oldFactors;
    std::array<std::string, 4> newFactors;
    double r0 = 0;                    // ohms
    double sensitivity = 0;           // 1/K: R0 · sensitivity is dR/dt at R0
    std::vector<PointError> asFound;  // row 0: only t std and Δ are kept

    bool operator==(const HistoryEntry&) const = default;
};

// The history file in the data folder.
std::filesystem::path historyFile(const std::filesystem::path& dataFolder);

// One line of the file for `entry` (without its line end; tabs and line breaks inside a text
// become spaces).
std::string historyLine(const HistoryEntry& entry);
// The entry of one line, or nothing when it is not one.
std::optional<HistoryEntry> parseHistoryLine(std::string_view line);

struct HistoryLoad
{
    bool ok = true;  // false: the file could not be read (`error`)
    std::string error;
    std::vector<HistoryEntry> entries;  // in file order
};
// A missing file is an empty history.
HistoryLoad loadHistory(const std::filesystem::path& path);

// Adds `entry` at the end of the file (the file is rewritten through a temporary file, so a
// failure leaves it as it was; a missing file is created with its first line).
WriteResult appendHistory(const std::filesystem::path& path, const HistoryEntry& entry);

// The entries of one sensor (ID compared exactly, spaces around it ignored), in file order.
std::vector<HistoryEntry> historyOf(std::span<const HistoryEntry> entries, std::string_view id);

// A sensor's R0 over its calibrations as a temperature: ΔR0 / (R0 A).
struct DriftPoint
{
    std::string date;
    double r0 = 0;
    double sinceFirst = 0;     // K, against the first calibration
    double sincePrevious = 0;  // K, against the one before
};
std::vector<DriftPoint> r0Drift(std::span<const HistoryEntry> sensorEntries);

// The next report number: prefix, the date as yyyymmdd, "-" and a sequence number of two or
// more digits one above the highest among the history's reports with that prefix and date.
std::string nextReportNumber(std::span<const HistoryEntry> entries, std::string_view prefix,
                             PlainTime date);

}  // namespace core
