// standard: the register of reference standards (core/reference_standards.h), which the
// window's calculator and stable stretches use too.
#include <cstdio>

#include "commands.h"
#include "core/helper.h"
#include "core/plain_time.h"
#include "core/text.h"
#include "device.h"
#include "lab_support.h"
#include "output.h"

namespace cli {

namespace {

// "a,b,c" as numbers; empty when one is not a number.
std::vector<double> numbers(std::string_view text)
{
    std::vector<double> values;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const auto value = numberOption(text.substr(start, comma - start));
        if (!value) return {};
        values.push_back(*value);
        start = comma + 1;
    }
    return values;
}

bool usage(const char* text)
{
    std::fprintf(stderr, "qevctl: %s\n", text);
    return false;
}

// The standard the options of `add` describe.
bool standardOf(const StandardOptions& options, core::ReferenceStandard& standard)
{
    standard.id = options.id;
    standard.type = options.type;
    if (options.cvd.empty() == options.rtpw.empty())
        return usage("standard add takes --cvd R0,A,B,C or --rtpw OHMS with --subrange N=a,b,...");
    if (!options.cvd.empty()) {
        const std::vector<double> f = numbers(options.cvd);
        if (f.size() != 4) return usage("--cvd takes R0,A,B,C");
        standard.equation = core::StandardEquation::Cvd;
        standard.cvd = {f[0], f[1], f[2], f[3]};
    } else {
        const auto rtpw = numberOption(options.rtpw);
        if (!rtpw) return usage("--rtpw takes the resistance at the triple point of water, ohms");
        standard.equation = core::StandardEquation::Its90;
        standard.rtpw = *rtpw;
        for (const std::string& subrange : options.subranges) {
            const std::size_t equals = subrange.find('=');
            const auto number = equals == std::string::npos
                                    ? std::nullopt
                                    : numberOption(std::string_view(subrange).substr(0, equals));
            if (!number || !core::its90Subrange(static_cast<int>(*number)))
                return usage("--subrange takes N=a,b,... with N a subrange number 1..11");
            standard.its90.push_back({static_cast<int>(*number), *rtpw,
                                      numbers(std::string_view(subrange).substr(equals + 1))});
        }
    }
    standard.certificate = options.certificate;
    standard.issuer = options.issuer;
    standard.traceability = options.traceability;
    standard.calibrated = options.calibrated;
    standard.due = options.due;
    if (!options.expanded.empty()) {
        const auto u = numberOption(options.expanded);
        if (!u) return usage("--u takes the certificate's expanded uncertainty, K");
        standard.expandedUncertainty = *u;
    }
    if (!options.coverage.empty()) {
        const auto k = numberOption(options.coverage);
        if (!k) return usage("--k takes the coverage factor");
        standard.coverageFactor = *k;
    }
    if (!options.range.empty()) {
        const auto range = rangeOption(options.range);
        if (!range) return usage("--range takes LOW..HIGH in °C");
        standard.rangeLow = range->low;
        standard.rangeHigh = range->high;
    }
    const auto problems = core::standardProblems(standard);
    if (!problems.empty()) {
        for (const auto problem : problems)
            std::fprintf(stderr, "qevctl: %s\n",
                         std::string(core::standardProblemText(problem)).c_str());
        return false;
    }
    return true;
}

void showStandard(const core::ReferenceStandard& standard, bool pastDue)
{
    const auto line = [](const char* label, const std::string& value) {
        if (!value.empty()) std::printf("%-14s %s\n", label, value.c_str());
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
}

}  // namespace

int standardCommand(const GlobalOptions& global, const StandardOptions& options)
{
    const auto path = standardsPath(options.registerFile, options.dataFolder);
    core::StandardsLoad load = core::loadStandards(path);
    if (!load.ok) {
        std::fprintf(stderr, "qevctl: cannot read %s: %s\n", path.c_str(), load.error.c_str());
        return ExitFailure;
    }
    for (const std::string& skipped : load.skipped)
        std::fprintf(stderr, "qevctl: %s: skipped %s\n", path.c_str(), skipped.c_str());
    const core::PlainTime today = core::systemClock().wallNow();

    if (options.action == "list") {
        if (global.json) {
            std::string out = "{\"standards\":[";
            for (std::size_t i = 0; i < load.standards.size(); ++i)
                out += (i ? "," : "") + standardJson(load.standards[i]);
            std::puts((out + "]}").c_str());
            return ExitOk;
        }
        for (const auto& standard : load.standards)
            std::printf("%-16s %-7s %-20s %s%s\n", standard.id.c_str(),
                        standard.equation == core::StandardEquation::Cvd ? "CVD" : "ITS-90",
                        standard.certificate.c_str(), standard.due.c_str(),
                        core::standardPastDue(standard, today) ? " (past due)" : "");
        return ExitOk;
    }

    const core::ReferenceStandard* found = core::findStandard(load.standards, options.id);
    if (options.action == "show") {
        if (!found) {
            std::fprintf(stderr, "qevctl: no standard %s in %s\n", options.id.c_str(),
                         path.c_str());
            return ExitFailure;
        }
        if (global.json)
            std::puts(standardJson(*found).c_str());
        else
            showStandard(*found, core::standardPastDue(*found, today));
        return ExitOk;
    }

    if (options.action == "add") {
        core::ReferenceStandard standard;
        if (!standardOf(options, standard)) return ExitUsage;
        if (found && !options.replace) {
            std::fprintf(stderr, "qevctl: %s is registered already (--replace replaces it)\n",
                         found->id.c_str());
            return ExitFailure;
        }
        if (found)
            load.standards[static_cast<std::size_t>(found - load.standards.data())] = standard;
        else
            load.standards.push_back(standard);
    } else {  // remove
        if (!found) {
            std::fprintf(stderr, "qevctl: no standard %s in %s\n", options.id.c_str(),
                         path.c_str());
            return ExitFailure;
        }
        load.standards.erase(load.standards.begin() + (found - load.standards.data()));
    }
    const core::WriteResult saved = core::saveStandards(
        path, load.standards,
        options.registerFile.empty() && options.dataFolder.empty() ? core::NameOrigin::Program
                                                                   : core::NameOrigin::User);
    if (!saved.ok) {
        std::fprintf(stderr, "qevctl: cannot write %s: %s\n", path.c_str(), saved.error.c_str());
        return ExitFailure;
    }
    printJsonOk(global.json);
    return ExitOk;
}

}  // namespace cli
