// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/calibration/reference_standards.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/base/atomic_file.h"
#include "core/base/ini_file.h"
#include "core/base/numbers.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"

namespace core {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t maxIdBytes = 64;
constexpr std::string_view fileName = "standards.ini";

std::string sectionName(int index)
{
    return "Standard" + std::to_string(index);
}

double number(const IniFile& ini, const std::string& section, std::string_view key,
              double missing = nan)
{
    const auto text = ini.find(section, key);
    if (!text || trimmed(*text).empty()) return missing;
    return parseValue(*text);
}

std::string numberListText(const std::vector<double>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + formatShortest(values[i]);
    return text;
}

bool finite(double value)
{
    return std::isfinite(value);
}

// The subranges of an ITS-90 standard whose limits hold the temperature each gives for r,
// narrowest first; or the one nearest when none does.
const Its90Calibration* subrangeFor(const ReferenceStandard& standard, double r)
{
    const Its90Calibration* best = nullptr;
    double bestWidth = 0;
    const Its90Calibration* nearest = nullptr;
    double nearestDistance = 0;
    for (const Its90Calibration& calibration : standard.its90) {
        const auto t = its90Temperature(calibration, r);
        const Its90Subrange* range = its90Subrange(calibration.subrange);
        if (!t || !range) continue;
        const double width = range->high - range->low;
        if (its90InSubrange(calibration.subrange, *t)) {
            if (!best || width < bestWidth) {
                best = &calibration;
                bestWidth = width;
            }
        } else {
            const double distance = std::max(range->low - *t, *t - range->high);
            if (!nearest || distance < nearestDistance) {
                nearest = &calibration;
                nearestDistance = distance;
            }
        }
    }
    return best ? best : nearest;
}

}  // namespace

std::vector<StandardProblem> standardProblems(const ReferenceStandard& standard)
{
    std::vector<StandardProblem> problems;
    if (trimmed(standard.id).empty()) problems.push_back(StandardProblem::NoId);
    const bool control = std::any_of(standard.id.begin(), standard.id.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (standard.id.size() > maxIdBytes || control) problems.push_back(StandardProblem::BadId);
    if (standard.equation == StandardEquation::Cvd) {
        const CvdFactors& f = standard.cvd;
        if (!(f.r0 > 0) || !finite(f.r0) || !finite(f.a) || !finite(f.b) || !finite(f.c))
            problems.push_back(StandardProblem::BadFactors);
    } else {
        bool good = !standard.its90.empty() && standard.rtpw > 0 && finite(standard.rtpw);
        for (const Its90Calibration& calibration : standard.its90) {
            const Its90Subrange* range = its90Subrange(calibration.subrange);
            good = good && range && calibration.coefficients.size() == range->coefficients.size() &&
                   std::all_of(calibration.coefficients.begin(), calibration.coefficients.end(),
                               finite);
        }
        if (!good) problems.push_back(StandardProblem::NoSubrange);
    }
    for (const std::string* date : {&standard.calibrated, &standard.due})
        if (!trimmed(*date).empty() && !parseIsoDate(*date)) {
            problems.push_back(StandardProblem::BadDates);
            break;
        }
    if (!(standard.expandedUncertainty >= 0) || !finite(standard.expandedUncertainty) ||
        !(standard.coverageFactor > 0) || !finite(standard.coverageFactor))
        problems.push_back(StandardProblem::BadUncertainty);
    if (!finite(standard.rangeLow) || !finite(standard.rangeHigh) ||
        standard.rangeLow > standard.rangeHigh)
        problems.push_back(StandardProblem::BadRange);
    return problems;
}

std::string_view standardProblemText(StandardProblem problem)
{
    switch (problem) {
        case StandardProblem::NoId:
            return "The standard has no ID";
        case StandardProblem::BadId:
            return "The ID must be at most 64 bytes without control characters";
        case StandardProblem::BadFactors:
            return "R0 must be positive and A, B, C numbers";
        case StandardProblem::NoSubrange:
            return "An ITS-90 standard needs R(TPW) and the coefficients of at least one subrange";
        case StandardProblem::BadDates:
            return "Dates are written yyyy-mm-dd";
        case StandardProblem::BadUncertainty:
            return "U must be a number of at least 0 and k positive";
        case StandardProblem::BadRange:
            return "The range's low end must not lie above its high end";
    }
    return {};
}

std::optional<double> standardTemperature(const ReferenceStandard& standard, double r)
{
    if (standard.equation == StandardEquation::Cvd) return cvdTemperaturePrecise(standard.cvd, r);
    const Its90Calibration* calibration = subrangeFor(standard, r);
    if (!calibration) return std::nullopt;
    return its90Temperature(*calibration, r);
}

int standardSubrange(const ReferenceStandard& standard, double r)
{
    if (standard.equation == StandardEquation::Cvd) return 0;
    const Its90Calibration* calibration = subrangeFor(standard, r);
    return calibration ? calibration->subrange : 0;
}

double standardSensitivity(const ReferenceStandard& standard, double t)
{
    if (standard.equation == StandardEquation::Cvd) return cvdSensitivity(standard.cvd, t);
    for (const Its90Calibration& calibration : standard.its90)
        if (its90InSubrange(calibration.subrange, t)) return its90Sensitivity(calibration, t);
    return standard.its90.empty() ? nan : its90Sensitivity(standard.its90.front(), t);
}

double standardUncertainty(const ReferenceStandard& standard)
{
    if (!(standard.expandedUncertainty > 0) || !(standard.coverageFactor > 0)) return 0;
    return standard.expandedUncertainty / standard.coverageFactor;
}

bool standardPastDue(const ReferenceStandard& standard, PlainTime date)
{
    const auto due = parseIsoDate(standard.due);
    return due && *due + secondsPerDay <= date;
}

bool standardCovers(const ReferenceStandard& standard, double t)
{
    if (standard.rangeLow == 0 && standard.rangeHigh == 0) return true;
    return t >= standard.rangeLow - 0.001 && t <= standard.rangeHigh + 0.001;
}

const ReferenceStandard* findStandard(std::span<const ReferenceStandard> standards,
                                      std::string_view id)
{
    for (const ReferenceStandard& standard : standards)
        if (equalsIgnoringCase(standard.id, id)) return &standard;
    return nullptr;
}

std::filesystem::path standardsFile(const std::filesystem::path& dataFolder)
{
    return dataFolder / fileName;
}

StandardsLoad readStandards(std::string_view text)
{
    StandardsLoad load;
    const IniFile ini = IniFile::parse(text);
    // The sections [Standard<n>] in the order of n (a file edited by hand may hold gaps, or a
    // section repeated: its first copy counts, as IniFile reads it).
    std::vector<std::pair<int, std::string>> sections;
    for (const std::string& name : ini.sections()) {
        const std::string_view rest =
            std::string_view(name).substr(std::min<std::size_t>(8, name.size()));
        int index = 0;
        const auto parsed = std::from_chars(rest.data(), rest.data() + rest.size(), index);
        const bool numbered = name.size() > 8 &&
                              equalsIgnoringCase(name.substr(0, 8), "Standard") &&
                              parsed.ec == std::errc{} && parsed.ptr == rest.data() + rest.size();
        if (numbered && std::none_of(sections.begin(), sections.end(), [&](const auto& seen) {
                return equalsIgnoringCase(seen.second, name);
            }))
            sections.emplace_back(index, name);
    }
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, section] : sections) {
        const auto id = ini.find(section, "ID");
        if (!id) continue;
        ReferenceStandard standard;
        standard.id = std::string(trimmed(*id));
        standard.type = ini.readString(section, "Type");
        const std::string equation = ini.readString(section, "Equation", "CVD");
        standard.equation = equalsIgnoringCase(equation, "ITS-90") ? StandardEquation::Its90
                                                                   : StandardEquation::Cvd;
        standard.cvd = {number(ini, section, "R0"), number(ini, section, "A"),
                        number(ini, section, "B"), number(ini, section, "C")};
        standard.rtpw = number(ini, section, "RTPW", 0);
        for (const Its90Subrange& range : its90Subranges()) {
            const auto list = ini.find(section, "Subrange" + std::to_string(range.number));
            if (!list) continue;
            standard.its90.push_back({range.number, standard.rtpw, parseNumberList(*list)});
        }
        if (standard.equation == StandardEquation::Cvd) {
            standard.its90.clear();
            standard.rtpw = 0;
        } else {
            standard.cvd = {};
        }
        standard.certificate = ini.readString(section, "Certificate");
        standard.issuer = ini.readString(section, "Issuer");
        standard.traceability = ini.readString(section, "Traceability");
        standard.calibrated = ini.readString(section, "Calibrated");
        standard.due = ini.readString(section, "Due");
        standard.expandedUncertainty = number(ini, section, "U", 0);
        standard.coverageFactor = number(ini, section, "k", 2);
        standard.rangeLow = number(ini, section, "RangeLow", 0);
        standard.rangeHigh = number(ini, section, "RangeHigh", 0);

        const auto problems = standardProblems(standard);
        if (!problems.empty()) {
            load.skipped.push_back("[" + section + "] " + standard.id + ": " +
                                   std::string(standardProblemText(problems.front())));
            continue;
        }
        if (findStandard(load.standards, standard.id)) {
            load.skipped.push_back("[" + section + "] " + standard.id + ": the ID is taken");
            continue;
        }
        load.standards.push_back(std::move(standard));
    }
    return load;
}

StandardsLoad loadStandards(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return {};
    // A register of reference thermometers is a few kilobytes; a file far larger is none, and
    // must not take the program's memory.
    FileError failure;
    const auto bytes = readRegularFile(path, std::uint64_t{16} << 20, failure);
    if (!bytes) {
        StandardsLoad failed;
        failed.ok = false;
        failed.error = failure.message();
        return failed;
    }
    return readStandards(*bytes);
}

std::string standardsText(std::span<const ReferenceStandard> standards)
{
    IniFile ini;
    int index = 0;
    for (const ReferenceStandard& standard : standards) {
        const std::string section = sectionName(++index);
        ini.writeString(section, "ID", standard.id);
        ini.writeString(section, "Type", standard.type);
        if (standard.equation == StandardEquation::Cvd) {
            ini.writeString(section, "Equation", "CVD");
            ini.writeString(section, "R0", formatShortest(standard.cvd.r0));
            ini.writeString(section, "A", formatShortest(standard.cvd.a));
            ini.writeString(section, "B", formatShortest(standard.cvd.b));
            ini.writeString(section, "C", formatShortest(standard.cvd.c));
        } else {
            ini.writeString(section, "Equation", "ITS-90");
            ini.writeString(section, "RTPW", formatShortest(standard.rtpw));
            for (const Its90Calibration& calibration : standard.its90)
                ini.writeString(section, "Subrange" + std::to_string(calibration.subrange),
                                numberListText(calibration.coefficients));
        }
        ini.writeString(section, "Certificate", standard.certificate);
        ini.writeString(section, "Issuer", standard.issuer);
        ini.writeString(section, "Traceability", standard.traceability);
        ini.writeString(section, "Calibrated", standard.calibrated);
        ini.writeString(section, "Due", standard.due);
        ini.writeString(section, "U", formatShortest(standard.expandedUncertainty));
        ini.writeString(section, "k", formatShortest(standard.coverageFactor));
        ini.writeString(section, "RangeLow", formatShortest(standard.rangeLow));
        ini.writeString(section, "RangeHigh", formatShortest(standard.rangeHigh));
    }
    return ini.text();
}

WriteResult saveStandards(const std::filesystem::path& path,
                          std::span<const ReferenceStandard> standards, NameOrigin origin)
{
    WriteResult result;
    result.path = path;
    result.ok = writeFileAtomically(path, standardsText(standards), &result.error, origin);
    return result;
}

std::string standardEquationText(const ReferenceStandard& standard)
{
    if (standard.equation == StandardEquation::Cvd) {
        const CvdFactors& f = standard.cvd;
        return "CVD R0=" + formatShortest(f.r0) + " A=" + formatShortest(f.a) +
               " B=" + formatShortest(f.b) + " C=" + formatShortest(f.c);
    }
    std::string text = "ITS-90 R(TPW)=" + formatShortest(standard.rtpw);
    for (std::size_t i = 0; i < standard.its90.size(); ++i) {
        const Its90Calibration& calibration = standard.its90[i];
        const Its90Subrange* range = its90Subrange(calibration.subrange);
        text += (i ? "; " : " ") + std::string("subrange ") + std::to_string(calibration.subrange) +
                ":";
        for (std::size_t j = 0; j < calibration.coefficients.size(); ++j)
            text += (j ? ", " : " ") + std::string(range ? range->coefficients[j] : "?") + "=" +
                    formatShortest(calibration.coefficients[j]);
    }
    return text;
}

}  // namespace core
