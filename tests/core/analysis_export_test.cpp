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
#include "core/data_files.h"
#include "core/recording.h"
#include "core/time_zone.h"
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
