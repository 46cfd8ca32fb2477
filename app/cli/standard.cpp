// SPDX-License-Identifier: GPL-3.0-or-later
// standard: the register of reference standards (core/calibration/reference_standards.h), which the
// window's calculator and stable stretches use too.
#include <cstdio>

#include "commands.h"
#include "core/base/numbers.h"
#include "core/base/plain_time.h"
#include "core/base/text.h"
#include "device.h"
#include "lab_support.h"
#include "output.h"

namespace cli {

namespace {

bool usage(const char* text, const char* field)
{
    reportError(ExitUsage, text, field);
    return false;
}

// The standard the options of `add` describe.
bool standardOf(const StandardOptions& options, core::ReferenceStandard& standard)
{
    standard.id = options.id;
    standard.type = options.type;
    if (options.cvd.empty() == options.rtpw.empty())
        return usage("standard add takes --cvd R0,A,B,C or --rtpw OHMS with --subrange N=a,b,...",
                     "cvd");
    if (!options.cvd.empty()) {
        const std::vector<double> f = core::parseNumberList(options.cvd);
        if (f.size() != 4) return usage("--cvd takes R0,A,B,C", "cvd");
        standard.equation = core::StandardEquation::Cvd;
        standard.cvd = {f[0], f[1], f[2], f[3]};
    } else {
        const auto rtpw = numberOption(options.rtpw);
        if (!rtpw)
            return usage("--rtpw takes the resistance at the triple point of water, ohms", "rtpw");
        standard.equation = core::StandardEquation::Its90;
        standard.rtpw = *rtpw;
        for (const std::string& subrange : options.subranges) {
            const std::size_t equals = subrange.find('=');
            const auto number = equals == std::string::npos
                                    ? std::nullopt
                                    : numberOption(std::string_view(subrange).substr(0, equals));
            if (!number || !core::its90Subrange(static_cast<int>(*number)))
                return usage("--subrange takes N=a,b,... with N a subrange number 1..11",
                             "subrange");
            standard.its90.push_back(
                {static_cast<int>(*number), *rtpw,
                 core::parseNumberList(std::string_view(subrange).substr(equals + 1))});
        }
    }
    standard.certificate = options.certificate;
    standard.issuer = options.issuer;
    standard.traceability = options.traceability;
    standard.calibrated = options.calibrated;
    standard.due = options.due;
    if (!options.expanded.empty()) {
        const auto u = numberOption(options.expanded);
        if (!u) return usage("--u takes the certificate's expanded uncertainty, K", "u");
        standard.expandedUncertainty = *u;
    }
    if (!options.coverage.empty()) {
        const auto k = numberOption(options.coverage);
        if (!k) return usage("--k takes the coverage factor", "k");
        standard.coverageFactor = *k;
    }
    if (!options.range.empty()) {
        const auto range = rangeOption(options.range);
        if (!range) return usage("--range takes LOW..HIGH in °C", "range");
        standard.rangeLow = range->low;
        standard.rangeHigh = range->high;
    }
    const auto problems = core::standardProblems(standard);
    if (!problems.empty()) {
        reportError(ExitUsage, core::standardProblemText(problems.front()));
        return false;
    }
    return true;
}

std::string standardText(const core::ReferenceStandard& standard, bool pastDue)
{
    std::string out;
    const auto line = [&](const std::string& label, const std::string& value) {
        if (!value.empty())
            out +=
                label + std::string(label.size() < 15 ? 15 - label.size() : 1, ' ') + value + "\n";
    };
    line("ID", standard.id);
    line("Type", standard.type);
    line("Equation", core::standardEquationText(standard));
    line("Certificate", standard.certificate);
    line("Issuer", standard.issuer);
    line("Traceability", standard.traceability);
    line("Calibrated", standard.calibrated);
    line("Due", standard.due + (pastDue ? " (past due)" : ""));
    if (standard.expandedUncertainty > 0)
        line("U", core::formatShortest(standard.expandedUncertainty) +
                      " K (k = " + core::formatShortest(standard.coverageFactor) + ")");
    if (standard.rangeLow != 0 || standard.rangeHigh != 0)
        line("Range", core::formatShortest(standard.rangeLow) + " .. " +
                          core::formatShortest(standard.rangeHigh) + " °C");
    return out;
}

}  // namespace

int standardCommand(const GlobalOptions& global, const StandardOptions& options)
{
    const auto path = standardsPath(options.registerFile, options.dataFolder);
    core::StandardsLoad load = core::loadStandards(path);
    if (!load.ok)
        return reportError(ExitFailure, "cannot read " + path.string() + ": " + load.error);
    for (const std::string& skipped : load.skipped)
        reportEvent(path.string() + ": skipped " + skipped);
    const core::PlainTime today = core::systemClock().wallNow();

    if (options.action == "list") {
        if (global.json) {
            std::string out = "{\"standards\":[";
            for (std::size_t i = 0; i < load.standards.size(); ++i)
                out += (i ? "," : "") + standardJson(load.standards[i]);
            return writeOut(out + "]}\n") ? ExitOk : ExitFailure;
        }
        std::string out;
        for (const auto& standard : load.standards) {
            char line[512];
            std::snprintf(line, sizeof line, "%-16s %-7s %-20s %s%s\n", standard.id.c_str(),
                          standard.equation == core::StandardEquation::Cvd ? "CVD" : "ITS-90",
                          standard.certificate.c_str(), standard.due.c_str(),
                          core::standardPastDue(standard, today) ? " (past due)" : "");
            out += line;
        }
        return writeOut(out) ? ExitOk : ExitFailure;
    }

    const core::ReferenceStandard* found = core::findStandard(load.standards, options.id);
    if (options.action == "show") {
        if (!found)
            return reportError(ExitFailure, "no standard " + options.id + " in " + path.string());
        return writeOut(global.json ? standardJson(*found) + "\n"
                                    : standardText(*found, core::standardPastDue(*found, today)))
                   ? ExitOk
                   : ExitFailure;
    }

    if (options.action == "add") {
        core::ReferenceStandard standard;
        if (!standardOf(options, standard)) return ExitUsage;
        if (found && !options.replace)
            return reportError(ExitFailure,
                               found->id + " is registered already (--replace replaces it)");
        if (found)
            load.standards[static_cast<std::size_t>(found - load.standards.data())] = standard;
        else
            load.standards.push_back(standard);
    } else {  // remove
        if (!found)
            return reportError(ExitFailure, "no standard " + options.id + " in " + path.string());
        load.standards.erase(load.standards.begin() + (found - load.standards.data()));
    }
    const core::WriteResult saved = core::saveStandards(
        path, load.standards,
        options.registerFile.empty() && options.dataFolder.empty() ? core::NameOrigin::Program
                                                                   : core::NameOrigin::User);
    if (!saved.ok)
        return reportError(ExitFailure, "cannot write " + path.string() + ": " + saved.error);
    return printJsonOk() ? ExitOk : ExitFailure;
}

}  // namespace cli
