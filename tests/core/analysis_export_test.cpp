// SPDX-License-Identifier: GPL-3.0-or-later
// "Export for analysis" read back as a lab's script reads it: pandas' read_csv(comment='#')
// (read_analysis_export.py) must see the header row, every value exactly as written and each
// sample's instant, and the differences must be exact decimal arithmetic on what was written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "child_process.h"
#include "core/base/time_zone.h"
#include "core/files/data_files.h"
#include "core/recording/recording.h"
#include "environment.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AnalysisExport, DifferenceInThousandthsIsExactDecimalArithmetic)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{
             {"21.5432", "21.6001", "-56.9"},
             {"108.41234", "108.43567", "-23.33"},
             {"1", "0.5", "500"},
             {"0.0001", "0", "0.1"},
             {"-0.000001", "0", "-0.001"},
             {"100", "100", "0"},
             {"", "1", ""},
             {"1", "", ""},
             {"inf", "1", ""},
             {"1", "-inf", ""},
         })
        EXPECT_EQ(core::decimalDifferenceInThousandths(c.a, c.b), c.want) << c.a << " - " << c.b;
}

// The system's zone, here Central Europe by a POSIX rule (no zone files needed): a local time is
// the instant it was in winter and in summer, and a segment that runs through the change to
// winter time keeps counting real seconds while its offset changes.
TEST(AnalysisExport, SystemZoneWinterSummerAndTheChange)
{
    const char* saved = std::getenv("TZ");
    const std::string old = saved ? saved : "";
    setEnvironment("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    const core::TimeZone& zone = core::systemTimeZone();
    using core::makePlainTime;
    EXPECT_EQ(zone.utcOf(makePlainTime(2026, 12, 14, 9, 30, 5.25)), 1797237005.25);
    EXPECT_EQ(zone.offsetAt(1797237005), 3600);
    EXPECT_EQ(zone.offsetAt(1782900000), 7200);  // 2026-07-01 10:00 UTC
    EXPECT_EQ(core::formatIsoDateTime(1782900000.5, zone), "2026-07-01T12:00:00.500+02:00");
    // 25 October 2026 from 01:30 summer time, for two hours: 03:00 summer time is 02:00 winter
    // time, so the local 02:30 comes twice.
    const std::string qev =
        ">25/10/2026 01:30:00 QEV00417\r\n"
        "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n"
        "1;01:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n"
        "1;02:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n";
    core::ManualClock clock{makePlainTime(2026, 10, 25, 1, 30), 0};
    core::Recording recording{clock};
    core::MemorySource source(qev);
    ASSERT_TRUE(core::loadQev(source, recording).ok());
    TempDir folder;
    const fs::path path = folder.path() / "change.csv";
    ASSERT_TRUE(core::exportForAnalysis(recording, path, {}, zone).ok);
    const std::string text = readWhole(path);
    for (const char* row :
         {"\r\n2026-10-25T01:30:01.000+02:00,1.000,", "\r\n2026-10-25T02:30:01.000+02:00,3601.000,",
          "\r\n2026-10-25T02:30:01.000+01:00,7201.000,"})
        EXPECT_NE(text.find(row), std::string::npos) << row << text;
    if (saved)
        setEnvironment("TZ", old.c_str());
    else
        unsetEnvironment("TZ");
    tzset();
}

// Two segments of two thermometers, missing and infinite values: what pandas reads is what the
// recording holds, each time the header's wall clock plus the time since it, with the offset.
TEST(AnalysisExport, PandasReadsBackEveryValueAndInstant)
{
    const std::string qev =
        ">14/12/2026 09:30:05 QEV00417\r\n"
        "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n"
        "1;00:00:02;  -38.8344;  84.80010;       nan;       inf\r\n"
        ">14/12/2026 10:00:00 QEV00532\r\n"
        "1;00:00:03;  419.5270; 253.62345;  419.5001; 253.61234\r\n"
        "1;00:00:04;    0.0101; 100.03948;   -0.0007; 100.00003\r\n";
    core::ManualClock clock{core::makePlainTime(2026, 12, 14, 9, 30, 5), 0};
    core::Recording recording{clock};
    core::MemorySource source(qev);
    ASSERT_TRUE(core::loadQev(source, recording).ok());
    ASSERT_EQ(recording.samples().size(), 4u);

    TempDir folder;
    const fs::path path = folder.path() / "analysis.csv";
    core::AnalysisExport columns;
    columns.temperatureDifference = true;
    columns.resistanceDifference = true;
    const core::FixedTimeZone zone(3600);
    ASSERT_TRUE(core::exportForAnalysis(recording, path, columns, zone).ok);

    // The header row first (no comment before it), then the header block, CR LF throughout.
    const std::string text = readWhole(path);
    EXPECT_EQ(text.substr(0, text.find("\r\n2026")),
              "time,elapsed [s],T1 [°C],R1 [Ω],T2 [°C],R2 [Ω],T1-T2 [mK],R1-R2 [mΩ]\r\n"
              "# thermometers: QEV00417, QEV00532\r\n"
              "# start: 2026-12-14T09:30:05.000+01:00");
    EXPECT_NE(text.find("\r\n2026-12-14T09:30:06.000+01:00,1.000,21.5432,108.41234,21.6001,"
                        "108.43567,-56.9,-23.33\r\n"),
              std::string::npos)
        << text;

    const fs::path output = folder.path() / "read.txt";
    ChildLaunch launch;
    launch.arguments = {QEV_PYTHON, QEV_ANALYSIS_READER, path.string()};
    for (char** variable = environ; *variable; ++variable) launch.environment.push_back(*variable);
    launch.input = "/dev/null";
    launch.output = output;
    launch.errors = folder.path() / "errors.txt";
    ChildProcess reader(launch);
    const int status = reader.wait();
    const std::string read = readWhole(output);
    if (status == 77) GTEST_SKIP() << read;
    ASSERT_EQ(status, 0) << read << readWhole(launch.errors);

    std::istringstream lines(read);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "columns time|elapsed [s]|T1 [°C]|R1 [Ω]|T2 [°C]|R2 [Ω]|T1-T2 [mK]|R1-R2 [mΩ]");
    // Each segment's wall clock as UTC milliseconds: 09:30:05 +01:00 and 10:00:00 +01:00.
    const long long firstSegment = 1797237006000 - 1000;  // 2026-12-14T08:30:05Z
    const long long secondSegment = 1797238801000 - 1000;
    const std::vector<long long> instants{firstSegment + 1000, firstSegment + 2000,
                                          secondSegment + 1000, secondSegment + 2000};
    const auto& samples = recording.samples();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line)) << i;
        std::istringstream fields(line);
        long long instant = 0;
        double elapsed = 0;
        fields >> instant >> elapsed;
        EXPECT_EQ(instant, instants[i]) << i;
        EXPECT_EQ(elapsed, static_cast<double>(i + 1)) << i;
        std::vector<double> values;
        for (std::string field; fields >> field;) values.push_back(std::stod(field));
        ASSERT_EQ(values.size(), 6u) << line;
        for (std::size_t c = 0; c < core::sampleChannels; ++c) {
            const float kept = samples[i].values[c];
            if (std::isnan(kept))
                EXPECT_TRUE(std::isnan(values[c])) << i << " " << c;
            else
                EXPECT_EQ(static_cast<float>(values[c]), kept) << i << " " << c;
        }
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

}  // namespace
