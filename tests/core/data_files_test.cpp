// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/base/encoding.h"
#include "core/files/data_files.h"
#include "core/recording/recording.h"
#include "file_size_limit.h"
#include "short_reads.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using core::LoadStatus;
using core::makePlainTime;

const fs::path dataDir = QEV_TEST_DATA;
// Day 1 of a recording is this date, so "2;00:00:02" lands on 2 December 2026 at 00:00:02. Tests
// of files from 2012 must not use it for the expected x.
const core::PlainTime origin = makePlainTime(2026, 12, 1);

// Equality is exact, with no tolerance. A value has to arrive as the double nearest to its decimal
// text: 21.5432 that passed through a float on the way would differ from the literal in a test.
struct Point
{
    int series;
    double x, y;
    bool operator==(const Point&) const = default;
};

// GoogleTest uses this to print points when a comparison fails. Without std::fixed the default six
// significant digits would turn x into something like 1.8e+09, hiding a difference of one second.
std::ostream& operator<<(std::ostream& out, const Point& p)
{
    return out << "{" << p.series << ", " << std::fixed << p.x << ", " << p.y << "}";
}

// A recording to load into: its day origin is `origin` (its clock is in December 2026). It
// reads as the "Values" text (the lines) and as the points of the chart (the samples'
// values that make points, in sample order, channel by channel).
struct Target
{
    core::ManualClock clock{makePlainTime(2026, 12, 14, 9, 30, 5), 0};
    core::Recording recording{clock};

    const core::RecordingLines& lines() const { return recording.lines(); }
    std::string text() const { return lines().text(); }
    std::string line(std::size_t index) const { return lines().line(index); }
    std::size_t lineCount() const { return lines().lineCount(); }
    bool empty() const { return lines().empty(); }
    // A line as written: a header, text.
    void appendLine(std::string_view line) { recording.appendLine(line); }
    // A sample `recordingTime` seconds after day 1, 00:00.
    void appendSample(double recordingTime, const core::Measurement& values)
    {
        recording.appendSample(recording.dayOrigin() + recordingTime, values);
    }
    std::vector<Point> points() const
    {
        std::vector<Point> result;
        const core::SampleSeries& samples = recording.samples();
        for (std::size_t i = 0; i < samples.size(); ++i)
            for (int c = 0; c < 4; ++c)
                if (core::isPointValue(samples[i].values[static_cast<std::size_t>(c)]))
                    result.push_back(
                        {c, samples[i].time, samples[i].values[static_cast<std::size_t>(c)]});
        return result;
    }
    std::vector<Point> of(int series) const
    {
        std::vector<Point> result;
        for (const auto& p : points())
            if (p.series == series) result.push_back(p);
        return result;
    }
};

// A value as a sample keeps it (single precision).
double single(double value)
{
    return static_cast<float>(value);
}

core::LoadResult load(const fs::path& path, Target& target,
                      core::PlainTime now = makePlainTime(2026, 12, 14, 9, 30, 5))
{
    return core::loadDataFile(path, now, target.recording);
}

TEST(LoadQev, FormatErrorsNameTheLine)
{
    struct Case
    {
        const char* file;
        int code;
        std::size_t line;
    };
    for (const Case c : {Case{"three_fields_line5.qev", 1, 5}, Case{"day_x_line3.qev", 2, 3}}) {
        Target values;
        const auto result = load(dataDir / c.file, values);
        EXPECT_EQ(result.status, LoadStatus::FormatError) << c.file;
        EXPECT_EQ(result.code, c.code) << c.file;
        EXPECT_EQ(result.line, c.line) << c.file;
        EXPECT_TRUE(values.empty()) << c.file;
    }
    struct Inline
    {
        const char* text;
        int code;
        std::size_t line;
    };
    const Inline cases[] = {
        {"1;00:00:01;1;2;3;4\r\n;00:00:02;1;2;3;4\r\n", 3, 1},
        {";;;;;\r\n", 3, 0},
        {" >x;1;2;3;4;5\r\n", 2, 0},
        {" >x\r\n", 1, 0},
        {"1;00:00:01;1;2;3\r\n", 1, 0},
        {"1;0:0:60;1;2;3;4\r\n", 2, 0},
        {"1.5;00:00:01;1;2;3;4\r\n", 2, 0},
        {"99999999999;00:00:01;1;2;3;4\r\n", 2, 0},
        {"1;00:00:01;1;2;3;4\r1;x;1;2;3;4\r", 2, 1},
    };
    for (const auto& c : cases) {
        Target values;
        core::MemorySource source(c.text);
        const auto result = core::loadQev(source, values.recording);
        EXPECT_EQ(result.status, LoadStatus::FormatError) << c.text;
        EXPECT_EQ(result.code, c.code) << c.text;
        EXPECT_EQ(result.line, c.line) << c.text;
    }
}

TEST(LoadQev, SamplesPlacedAgainstTheOrigin)
{
    Target values;
    const auto result = load(dataDir / "two_samples.qev", values);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(values.text(), readFile(dataDir / "two_samples.qev"));
    const double x1 = makePlainTime(2026, 12, 1, 0, 0, 1);
    EXPECT_EQ(values.points(), (std::vector<Point>{{0, x1, single(21.5432)},
                                                   {1, x1, single(108.41234)},
                                                   {2, x1, single(21.6001)},
                                                   {3, x1, single(108.43567)},
                                                   {0, x1 + 1, single(21.5433)},
                                                   {1, x1 + 1, single(108.41240)},
                                                   {2, x1 + 1, single(21.6002)},
                                                   {3, x1 + 1, single(108.43571)}}));
    EXPECT_EQ(result.points, 8u);
    EXPECT_EQ(result.largestX, x1 + 1);
}

// A reader of absolute times learns which header each sample follows: where each header line
// stands among the samples, whether read from a file or written while recording.
TEST(LoadQev, HeaderPlacesAmongTheSamples)
{
    const std::string text =
        "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n"
        ">14/12/2026 09:30:05 QEV00417\r\n"
        "1;00:00:02;   21.5433; 108.41240;   21.6002; 108.43571\r\n"
        "\r\n"
        ">14/12/2026 10:00:00;x\r\n"
        "1;00:00:03; 21.5; nan; nan; nan\r\n"
        "1;00:00:04;   21.5433;       nan;       nan;       nan\r\n";
    core::MemorySource source(text);
    Target target;
    ASSERT_TRUE(core::loadQev(source, target.recording).ok());
    using Place = core::Recording::HeaderPlace;
    // Each segment begins where the data before it ended, as a recorded one does.
    const auto& samples = target.recording.samples();
    EXPECT_EQ(target.recording.headerPlaces(),
              (std::vector<Place>{{1, 1, samples[0].time}, {4, 2, samples[1].time}}));
    target.recording.beginSegment();
    target.recording.addSegmentHeader("QEV00532");
    EXPECT_EQ(target.recording.headerPlaces().back(), (Place{7, 4, samples[3].time}));
    target.recording.clear();
    EXPECT_TRUE(target.recording.headerPlaces().empty());
}

TEST(LoadQev, InfiniteAndMissingValuesAndEmptyLines)
{
    Target values;
    ASSERT_TRUE(load(dataDir / "inf_r1.qev", values).ok());
    EXPECT_TRUE(values.of(1).empty());
    EXPECT_EQ(values.of(0).size(), 1u);
    EXPECT_EQ(values.of(2).size(), 1u);
    EXPECT_EQ(values.of(3).size(), 1u);

    Target values2;
    ASSERT_TRUE(load(dataDir / "empty_lines.qev", values2).ok());
    EXPECT_EQ(values2.lineCount(), 6u);
    EXPECT_EQ(values2.line(0), "");
    EXPECT_EQ(values2.points().size(), 7u);  // the second sample has no T2
    EXPECT_EQ(values2.of(0).back().x, makePlainTime(2026, 12, 2, 0, 0, 2));
}

TEST(LoadQev, LineBreaksAndByteOrderMark)
{
    const std::string line = "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567";
    for (const std::string& text :
         {line + "\r\n" + line, line + "\n" + line + "\n", line + "\r" + line + "\r",
          "\xEF\xBB\xBF" + line + "\r\n" + line + "\r\n"}) {
        Target values;
        core::MemorySource source(text);
        ASSERT_TRUE(core::loadQev(source, values.recording).ok());
        EXPECT_EQ(values.text(), line + "\r\n" + line + "\r\n");
        EXPECT_EQ(values.points().size(), 8u);
    }
}

// The previous version wrote on Russian Windows, in code page 1251: a line that is not valid
// UTF-8 is read as that, by every reader, so that what is kept, shown and saved is UTF-8. Text
// that is UTF-8 already (with a byte-order mark or without) and UTF-16 stay as they are.
TEST(DataFiles, TextThatIsNotUtf8IsReadAsCp1251)
{
    const std::string cp1251 = "\xE8\xE7\xEC\xE5\xF0\xE5\xED\xE8\xE5";  // "изменение"
    const std::string utf8 =
        "\xD0\xB8\xD0\xB7\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5";
    const std::string sample = "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567";
    std::string utf16 = "\xFF\xFE";  // little-endian
    for (const char16_t unit : u">14/12/2026 09:30:05 из\r\n") {
        if (unit == 0) break;
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    const struct
    {
        const char* reader;
        std::string text;
        std::string line;  // the line at `index` of the "Values" text
        std::size_t index;
    } cases[] = {
        {"qev", ">14/12/2026 09:30:05 " + cp1251 + "\r\n" + sample + "\r\n",
         ">14/12/2026 09:30:05 " + utf8, 0},
        {"qev", ">14/12/2026 09:30:05 " + utf8 + "\r\n" + sample + "\r\n",
         ">14/12/2026 09:30:05 " + utf8, 0},
        {"qev", "\xEF\xBB\xBF>14/12/2026 09:30:05 " + utf8 + "\r\n" + sample + "\r\n",
         ">14/12/2026 09:30:05 " + utf8, 0},
        {"qev", utf16, ">14/12/2026 09:30:05 \xD0\xB8\xD0\xB7", 0},
        {"A", ">" + cp1251 + "\r\n>14.12.2012 10:20:30\r\n1;10:20:31;1;2;3;" + cp1251 + "\r\n",
         ">" + utf8, 0},
        // Layout B keeps its sample lines only: the one whose last value is a word.
        {"B", "10:20:31;1;2;3;" + cp1251 + "\r\n", "1; 10:20:31;1;2;3;" + utf8, 1},
    };
    for (const auto& c : cases) {
        Target values;
        core::MemorySource source(c.text);
        const std::string reader = c.reader;
        const auto result = reader == "qev" ? core::loadQev(source, values.recording)
                            : reader == "A" ? core::loadPreviousA(source, values.recording)
                                            : core::loadPreviousB(source, origin, values.recording);
        ASSERT_TRUE(result.ok()) << c.text;
        EXPECT_EQ(values.line(c.index), c.line) << c.text;
        // What a save writes is UTF-8 throughout.
        EXPECT_TRUE(core::isValidUtf8(values.text())) << c.text;
    }
}

TEST(LoadQev, CrLfSplitAcrossReadBlocksAndProgress)
{
    // The CR of a CR LF is the last byte of the first 1 MiB read block, its LF the first of the
    // next: one line break, no empty line.
    const std::string line = "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567";
    std::string text;
    std::size_t lines = 0;
    while (text.size() + 2 * (line.size() + 2) < (1u << 20)) {
        text += line + "\r\n";
        ++lines;
    }
    text += ">" + std::string((1u << 20) - 2 - text.size(), '-') + "\r\n" + line + "\r\n";
    ASSERT_EQ(text[(1u << 20) - 1], '\r');
    Target values;
    core::MemorySource source(text);
    std::uint64_t lastDone = 0, lastTotal = 0;
    const auto result =
        core::loadQev(source, values.recording, [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_GE(done, lastDone);
            lastDone = done;
            lastTotal = total;
            // Readers of the samples (the chart) see none of them before the load is complete.
            EXPECT_TRUE(values.recording.samples().empty());
        });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(values.recording.samples().size(), lines + 1);
    EXPECT_EQ(values.lineCount(), lines + 2);
    EXPECT_EQ(values.text(), text);
    EXPECT_EQ(values.points().size(), 4 * (lines + 1));
    EXPECT_EQ(lastDone, text.size());
    EXPECT_EQ(lastTotal, text.size());
}

TEST(LoadPrevious, LayoutAWithDottedHeaderAndDecimalCommas)
{
    Target values;
    const auto result = load(dataDir / "previous_a.csv", values);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.segmentStart, makePlainTime(2012, 12, 14, 10, 20, 30));
    EXPECT_EQ(result.timeOrigin, makePlainTime(2012, 12, 1));
    // Lines that hold no data ("bad line", a sample whose day is no number) are left out.
    EXPECT_EQ(values.text(),
              ">14/12/2012 10:20:30\r\n"
              "1;10:20:31;21.5432;108.41234;21.6001;108.43567\r\n"
              "1 10:20:32  21.5433 108.41240 21.6002 108.43571\r\n"
              ">15.12.2012 08:00:00\r\n"
              "2;\"10:20:34\";inf;108.4;nan;108.5\r\n");
    const double x1 = makePlainTime(2012, 12, 1, 10, 20, 31);
    const double x3 = makePlainTime(2012, 12, 2, 10, 20, 34);
    EXPECT_EQ(values.of(0), (std::vector<Point>{{0, x1, single(21.5432)},
                                                {0, x1 + 1, single(21.5433)}}));  // inf left out
    EXPECT_EQ(values.of(1), (std::vector<Point>{{1, x1, single(108.41234)},
                                                {1, x1 + 1, single(108.41240)},
                                                {1, x3, single(108.4)}}));
    EXPECT_EQ(values.of(2).size(), 2u);
    EXPECT_EQ(values.of(3).back(), (Point{3, x3, single(108.5)}));
}

TEST(LoadPrevious, LayoutAWithoutUsableHeaderLoadsNothing)
{
    // The result says which header line the reader could not read (none: no header first).
    const struct
    {
        const char* text;
        const char* header;
    } cases[] = {
        {"\r\n>14.12.2012 10:20:30\r\n1;10:20:31;1;2;3;4\r\n", ""},
        {">14.12.2012 10.20.30\r\n1;10:20:31;1;2;3;4\r\n", ">14.12.2012 10.20.30"},
        {">header\r\n", ">header"},
        {"1;10:20:31;1;2;3;4\r\n>14.12.2012 10:20:30\r\n", ""},
    };
    for (const auto& c : cases) {
        Target values;
        core::MemorySource source(c.text);
        const auto result = core::loadPreviousA(source, values.recording);
        EXPECT_EQ(result.status, LoadStatus::NoHeader) << c.text;
        EXPECT_EQ(result.header, c.header) << c.text;
        EXPECT_TRUE(values.empty());
        EXPECT_TRUE(values.points().empty());
    }
    // A header this program writes names the thermometer after the time: an exported
    // recording opened as a previous version's file reads too.
    {
        Target values;
        core::MemorySource source(">14/12/2026 09:30:05 QEV00417\r\n1;00:00:01; 1,5; 2; 3; 4\r\n");
        const auto result = core::loadPreviousA(source, values.recording);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.segmentStart, makePlainTime(2026, 12, 14, 9, 30, 5));
        EXPECT_EQ(values.line(0), ">14/12/2026 09:30:05 QEV00417");
        EXPECT_EQ(values.points().size(), 4u);
    }
    // The last header of the leading run is the one read, with "," as a separator too.
    Target values;
    core::MemorySource source(">garbage\r\n>1,2,2013 5:06:07\r\n1;0:0:1;1;2;3;4\r\n");
    const auto result = core::loadPreviousA(source, values.recording);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.segmentStart, makePlainTime(2013, 2, 1, 5, 6, 7));
    EXPECT_EQ(values.line(0), ">garbage");
    EXPECT_EQ(values.line(1), ">1/2/2013 5:06:07");
}

TEST(LoadPrevious, LayoutBPrefixesLinesAndPlotsInfinityAsZero)
{
    Target values;
    const auto now = makePlainTime(2026, 12, 14, 9, 30, 5);
    const auto result = load(dataDir / "previous_b.csv", values, now);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.segmentStart, now);
    EXPECT_EQ(result.timeOrigin, origin);
    // Lines that hold no data (junk, a time that does not exist) are left out.
    EXPECT_EQ(values.text(),
              ">14/12/2026 09:30:05\r\n"
              "1; 10:20:31;21.5432;108.41234;21.6001;108.43567\r\n"
              "1; 10:20:32 inf 108.41240 21.6002 108.43571\r\n");
    const double x1 = makePlainTime(2026, 12, 1, 10, 20, 31);
    EXPECT_EQ(values.of(0),
              (std::vector<Point>{{0, x1, single(21.5432)}, {0, x1 + 1, single(0.0)}}));
    EXPECT_EQ(values.points().size(), 8u);
}

TEST(LoadPrevious, FieldSplittingOfTheOldProgram)
{
    // Fields end at ";" and white space; "; ;" gives an empty field; quotes group.
    struct Case
    {
        const char* line;
        std::size_t t1Points;
    };
    const Case cases[] = {
        {"10:00:00 ; 1 ; 2 ; 3 ; 4", 1},  // spaces around ";" add no field
        {"10:00:00;;1;2;3;4", 0},         // empty field: T1 is empty, values shift
        {"\"10:00:00\" 1 2 3 4", 1},      // quoted field
        {"\"10:00\"\"00\" 1 2 3 4", 0},   // "" is a quote inside the field
        {"10:00:00;1;2;3", 0},            // four fields: not a sample
        {"10:00:00;1;2;3;", 1},           // a ";" at the end adds an empty field
        {"\t10:00:00\t1\t2\t3\t4", 1},   {"10:00:00 1 2 3 4\x01", 1},
    };
    for (const auto& c : cases) {
        Target values;
        core::MemorySource source(c.line);
        ASSERT_TRUE(core::loadPreviousB(source, 0, values.recording).ok());
        EXPECT_EQ(values.of(0).size(), c.t1Points) << c.line;
    }
}

TEST(DataFiles, UnreadableFileGivesAnErrorAndAnEmptyRecording)
{
    TempDir dir;
    for (const fs::path& path : {dir.path() / "missing.qev", dir.path()}) {
        Target values;
        values.appendLine("old");
        const auto result = load(path, values);
        EXPECT_EQ(result.status, LoadStatus::ReadError);
        EXPECT_NE(result.message.find(path.string()), std::string::npos) << result.message;
        EXPECT_TRUE(values.empty());
    }
}

#ifndef _WIN32  // symbolic links, FIFOs or devices at a name: POSIX only
// Anything but a regular file is refused before it is opened: a FIFO would wait for a writer
// (for ever, with none), a device could block or never end.
TEST(DataFiles, OnlyRegularFilesAreOpened)
{
    TempDir dir;
    const fs::path fifo = dir.path() / "pipe.qev";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should the FIFO be opened after all, a writer comes along and ends the wait.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (const fs::path& path : {fifo, fs::path("/dev/null")}) {
        Target values;
        const auto result = load(path, values);
        EXPECT_EQ(result.status, LoadStatus::ReadError) << path;
        EXPECT_NE(result.message.find("not a regular file"), std::string::npos) << result.message;
    }
    done = true;
    writer.join();
}
#endif

// Puts the byte-order mark first and then two bytes per unit: U+041F becomes 04 1F in big-endian
// and 1F 04 in little-endian order. Units are not checked, so tests can pass lone surrogates
// through it.
std::string utf16(std::u16string_view text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// A UTF-16 byte-order mark, either byte order, selects UTF-16; the text is kept as UTF-8,
// however the reads hand out its bytes (a code unit or a surrogate pair split between two).
TEST(DataFiles, Utf16ByteOrderMarks)
{
    const std::u16string text =
        u">14/12/2026 09:30:05 \u041f\u0442 \U0001D11E\r\n"
        u"1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n";
    const std::string utf8 =
        ">14/12/2026 09:30:05 \xD0\x9F\xD1\x82 \xF0\x9D\x84\x9E\r\n"
        "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n";
    for (const bool bigEndian : {false, true}) {
        const std::string bytes = utf16(text, bigEndian);
        for (const std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(piece);
            Target values;
            ShortReads source(bytes, piece);
            std::uint64_t lastDone = 0;
            ASSERT_TRUE(
                core::loadQev(source, values.recording, [&](std::uint64_t done, std::uint64_t) {
                    lastDone = done;
                }).ok());
            EXPECT_EQ(values.text(), utf8);
            EXPECT_EQ(values.points().size(), 4u);
            EXPECT_EQ(lastDone, bytes.size());
        }
    }
    // Unpaired surrogates and an odd last byte become U+FFFD.
    {
        std::string bytes = utf16(u">a\xD800z\xDC00", false) + "x";
        Target values;
        core::MemorySource source(bytes);
        ASSERT_TRUE(core::loadQev(source, values.recording).ok());
        EXPECT_EQ(values.text(), ">a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\r\n");
    }
    // A previous version's file in UTF-16: "о" (U+043E) holds the byte of ">" but is no
    // header, so this is layout B.
    TempDir dir;
    const fs::path csv = dir.path() / "old.csv";
    writeFile(csv, utf16(u"10:20:31;21,5;108,4;21,6;108,4 \u043e\r\n", false));
    Target values;
    ASSERT_TRUE(load(csv, values).ok());
    EXPECT_EQ(values.line(1), "1; 10:20:31;21.5;108.4;21.6;108.4 \xD0\xBE");
    EXPECT_EQ(values.points().size(), 4u);
}

// A line longer than the limit, as it would be kept, stops reading with its index; memory stays
// bounded, and whatever is kept saves as a file that opens again.
TEST(DataFiles, LineLongerThanTheLimit)
{
    const std::string longest(core::maxLineLength, '7');
    const std::string sample = "1;00:00:01;1;2;3;4\r\n";
    // At the limit in bytes, twice as long as UTF-8 ("П" is two bytes there).
    const std::string cp1251(core::maxLineLength - 1, '\xCF');
    // At the limit with the blanks after its values; layout B puts "1; " before it.
    std::string bSample = "10:20:31;1;2;3;4";
    bSample += std::string(core::maxLineLength - bSample.size(), ' ');
    struct Case
    {
        const char* reader;
        std::string text;
        LoadStatus status;
        std::size_t line;
    };
    const Case cases[] = {
        {"qev", ">" + longest.substr(1) + "\r\n" + sample, LoadStatus::Ok, 0},
        {"qev", sample + ">" + longest + "\r\n" + sample, LoadStatus::LineTooLong, 1},
        {"qev", sample + sample + longest + "7", LoadStatus::LineTooLong, 2},
        {"A", ">14.12.2012 10:20:30\r\n" + sample + longest + "7\r\n", LoadStatus::LineTooLong, 2},
        {"A", ">" + longest + "\r\n", LoadStatus::LineTooLong, 0},
        {"B", "10:20:31;1;2;3;4\n" + longest + "\n", LoadStatus::Ok, 0},
        {"B", "10:20:31;1;2;3;4\n" + longest + "77\n", LoadStatus::LineTooLong, 1},
        {"qev", sample + ">" + cp1251 + "\r\n" + sample, LoadStatus::LineTooLong, 1},
        {"qev", ">" + cp1251.substr(core::maxLineLength / 2) + "\r\n", LoadStatus::Ok, 0},
        {"A", ">14.12.2012 10:20:30\r\n>" + cp1251 + "\r\n", LoadStatus::LineTooLong, 1},
        {"B", "\n" + bSample + "\n", LoadStatus::LineTooLong, 1},
        {"B", bSample.substr(3) + "\n", LoadStatus::Ok, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " " + std::to_string(c.line));
        Target values;
        core::MemorySource source(c.text);
        const std::string_view reader = c.reader;
        const auto result = reader == "qev" ? core::loadQev(source, values.recording)
                            : reader == "A" ? core::loadPreviousA(source, values.recording)
                                            : core::loadPreviousB(source, origin, values.recording);
        EXPECT_EQ(result.status, c.status);
        if (c.status == LoadStatus::LineTooLong) {
            EXPECT_EQ(result.line, c.line);
            EXPECT_TRUE(values.empty());
            continue;
        }
        const std::string saved = values.text();
        core::MemorySource again(saved);
        Target reopened;
        EXPECT_TRUE(core::loadQev(again, reopened.recording).ok());
        EXPECT_EQ(reopened.text(), saved);
    }
}

// The "Values" text of a loaded file takes memory in proportion to the file, also for a file of
// empty lines (the lines' bookkeeping once took ten bytes each).
TEST(DataFiles, MemoryInProportionToTheText)
{
    for (const std::string_view lineEnd : {"\n", "\r\n"}) {
        std::string text;
        for (int i = 0; i < 1000000; ++i) text += lineEnd;
        text += "1;00:00:01;1;2;3;4\n";
        Target values;
        core::MemorySource source(text);
        ASSERT_TRUE(core::loadQev(source, values.recording).ok());
        EXPECT_EQ(values.lineCount(), 1000001u);
        EXPECT_LE(values.lines().memoryBytes(), 2 * 1000000 + 400000) << lineEnd.size();
    }
}

// A previous version's file saved as .qev opens again with the same text and points (layout
// B plots an infinite value as 0; the .qev reader leaves it out, as it does for every .qev).
TEST(LoadPrevious, SavedAsQevOpensAgain)
{
    TempDir dir;
    const fs::path spaces = dir.path() / "spaces.csv";
    writeFile(spaces,
              ">14.12.2012 10:20:30\r\n"
              "1 10:20:31 21,5432 108,41234 21,6001 108,43567\r\n"
              "note: sensor 3\r\n"
              "\r\n"
              "1\t10:20:32\t\"21,5433\"\t108,4124\t21,6002\t108,43571\r\n");
    const fs::path blankLines = dir.path() / "blank_lines.csv";
    writeFile(blankLines, "10:20:31 21,5 108,4 21,6 108,4\r\n\r\n\r\n");
    struct Case
    {
        fs::path file;
        std::size_t lostPoints;  // infinite values layout B plotted as 0
    };
    for (const Case& c : {Case{dataDir / "previous_a.csv", 0}, Case{spaces, 0},
                          Case{dataDir / "previous_b.csv", 1}, Case{blankLines, 0}}) {
        SCOPED_TRACE(c.file.filename());
        Target values;
        const auto loaded = load(c.file, values);
        ASSERT_TRUE(loaded.ok());
        const fs::path saved = dir.path() / "saved.qev";
        ASSERT_TRUE(core::saveValues(values.lines(), saved).ok);
        Target again;
        again.recording.setTimeBase(loaded.timeOrigin, loaded.segmentStart);
        const auto reopened = core::loadDataFile(saved, 0, again.recording);
        ASSERT_TRUE(reopened.ok()) << reopened.line << " " << reopened.code;
        EXPECT_EQ(again.text(), values.text());
        if (c.lostPoints == 0) {
            EXPECT_EQ(again.points(), values.points());
        }
        EXPECT_EQ(again.points().size() + c.lostPoints, values.points().size());
    }
}

// A .qev file that was saved with a previous version's lines as they were (fields separated by
// white space) opens; a line that is a sample in neither layout is still an error.
TEST(LoadQev, ReadsSampleLinesOfThePreviousLayout)
{
    Target values;
    core::MemorySource source(
        ">14/12/2012 10:20:30\r\n"
        "1 10:20:31  21.5432 108.41234 21.6001 108.43567\r\n"
        "1; 10:20:32 inf 108.41240 21.6002 108.43571\r\n");
    ASSERT_TRUE(core::loadQev(source, values.recording).ok());
    EXPECT_EQ(values.lineCount(), 3u);
    const double x1 = makePlainTime(2026, 12, 1, 10, 20, 31);
    EXPECT_EQ(values.of(0), (std::vector<Point>{{0, x1, single(21.5432)}}));
    EXPECT_EQ(values.of(1),
              (std::vector<Point>{{1, x1, single(108.41234)}, {1, x1 + 1, single(108.4124)}}));
}

// The points the .qev reader hands on for the sample lines "d;hh:nn:ss;v;v;v;v" of `text`
// (CR LF line breaks): parseValue of each value field, at the line's day and time.
std::vector<Point> pointsOfSampleLines(std::string_view text)
{
    std::vector<Point> points;
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find("\r\n"));
        text.remove_prefix(std::min(text.size(), line.size() + 2));
        if (line.empty() || line.starts_with('>')) continue;
        std::vector<std::string_view> fields;
        for (std::size_t start = 0;;) {
            const std::size_t end = line.find(';', start);
            fields.push_back(line.substr(start, end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        const double x = origin + (std::stoi(std::string(fields.at(0))) - 1.0) * 86400 +
                         core::parseTimeOfDay(fields.at(1)).value();
        for (int j = 0; j < 4; ++j) {
            const double v = core::parseValue(fields.at(static_cast<std::size_t>(j) + 2));
            if (core::isFiniteValue(v)) points.push_back({j, x, single(v)});
        }
    }
    return points;
}

// A file the program wrote opens with every sample line kept as its 24-byte record, saves back
// byte for byte and hands on the values its text holds. With LF line breaks it saves as every
// loaded file does, with CR LF.
TEST(LoadQev, ProgramWrittenLinesAreKeptAsRecords)
{
    Target written;
    written.appendLine(">14/12/2026 09:30:05");
    std::mt19937 random(3);
    std::uniform_real_distribution<float> wide(-3000.0f, 3000.0f);
    std::uniform_int_distribution<int> ties(-40000, 40000);
    const float specials[] = {0.0f, -0.0f, NAN, INFINITY, -1e-7f, 5e-6f, 21.5432f, 9999.99f};
    constexpr std::size_t samples = 40000;
    for (std::size_t i = 1; i <= samples; ++i) {
        core::Measurement m;
        for (std::size_t j = 0; j < 4; ++j) {
            // Halves of the last written digit (k / 32, k / 64) test printf's rounding to even.
            const float tie = static_cast<float>(ties(random)) / (j % 2 == 0 ? 32.0f : 64.0f);
            const std::size_t kind = (i + j) % 16;
            m[j] = kind == 0 ? specials[i / 16 % 8] : kind == 1 ? tie : wide(random);
        }
        written.appendSample(static_cast<double>(i) * 97, m);  // days 1 to 45
    }
    const std::string text = written.text();
    std::string lf = text;
    std::erase(lf, '\r');
    TempDir dir;
    writeFile(dir.path() / "run.qev", text);
    writeFile(dir.path() / "lf.qev", lf);
    const auto expectedPoints = pointsOfSampleLines(text);
    for (const char* name : {"run.qev", "lf.qev"}) {
        SCOPED_TRACE(name);
        Target values;
        ASSERT_TRUE(load(dir.path() / name, values).ok());
        EXPECT_EQ(values.text(), text);
        EXPECT_EQ(values.lines().sampleLineCount(), samples);
        EXPECT_LT(values.recording.memoryBytes(), 40 * values.lineCount());
        EXPECT_EQ(values.points(), expectedPoints);
        const fs::path saved = dir.path() / "saved.qev";
        ASSERT_TRUE(core::saveValues(values.lines(), saved).ok);
        EXPECT_EQ(readFile(saved), text);
    }
}

// A line is kept as a record only when the record formats back to it byte for byte; every
// other line keeps its text. Either way the file saves as it was and the values handed on
// are those of the text.
TEST(LoadQev, LinesKeptAsTextUnlessTheRecordWritesThemBack)
{
    struct Case
    {
        const char* line;
        bool record;
    };
    const Case cases[] = {
        {"1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567", true},
        {"1;00:00:05;   21.5000; 100.00000;       nan;       inf", true},
        {"12;23:59:59;   -0.0000;   0.00000;  -40.0000; 4000.00000", true},
        {"1;00:00:01; 1024.0312; 108.41234;   21.6001; 108.43567", true},     // a tie, to even
        {"1;00:00:01; 1024.0313; 108.41234;   21.6001; 108.43567", false},    // formats ...0312
        {"1;00:00:01;   21.5432; 108.41234;   21.6001; 12345.67891", false},  // float too coarse
        {"1;00:00:01;   21.5432; 108.41234;   21.6001; 30000001024.00000", true},  // 16 digits
        {"10000000;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567", true},
        {"0;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567", true},
        {"-3;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567", true},
        {"1;00:00:01;   21.5432; 108.41234;   21.6001;      -inf", false},  // read as +inf
        {"1;00:00:01;   21.5432; 108.41234;   21.6001;      -nan", false},
        {"1;00:00:01;  21.5432; 108.41234;   21.6001; 108.43567", false},
        {"1;00:00:01;   21.5432;  108.41234;   21.6001; 108.43567", false},
        {"1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567 ", false},
        {"1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567;", false},
        {"1;00:00:01;\t  21.5432; 108.41234;   21.6001; 108.43567", false},
        {"1;00:00:01;   21.543; 108.41234;   21.6001; 108.43567", false},
        {"1;00:00:01;   21.54320; 108.41234;   21.6001; 108.43567", false},
        {"1;00:00:01;  021.5432; 108.41234;   21.6001; 108.43567", false},
        {"1;00:00:01;   +21.5432; 108.41234;   21.6001; 108.43567", false},
        {"1;00:00:01;  -  1.5432; 108.41234;   21.6001; 108.43567", false},
        {"1;00:00:01;   21.5432; 108.41234;   21.6001;  1.08e+02", false},
        {"01;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567", false},
        {"+1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567", false},
        {" 1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567", false},
        {"1;0:00:01;   21.5432; 108.41234;   21.6001; 108.43567", false},
        {"1;00:00:01;1;2;3;4", false},
        {"1;00:00:01;   21,5432; 108.41234;   21.6001; 108.43567", false},
        {"1 10:20:31  21.5432 108.41234 21.6001 108.43567", false},  // a previous version's
        {"1; 10:20:32 inf 108.41240 21.6002 108.43571", false},
        {">14/12/2026 09:30:05", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string(">14/12/2026 09:30:05\r\n") + c.line + "\r\n";
        Target values;
        core::MemorySource source(text);
        ASSERT_TRUE(core::loadQev(source, values.recording).ok());
        EXPECT_EQ(values.text(), text);
        EXPECT_EQ(values.lines().sampleLineCount(), c.record ? 1u : 0u);
        if (std::ranges::count(std::string_view(c.line), ';') >= 5) {  // a .qev sample
            EXPECT_EQ(values.points(), pointsOfSampleLines(text));
        }
    }
}

TEST(DataFiles, Names)
{
    // Only the end of the file name counts, in upper or lower case. A ".csv" in a folder name or
    // before another extension does not make it a previous version's file.
    EXPECT_TRUE(core::isPreviousVersionName("/data/run.csv"));
    EXPECT_TRUE(core::isPreviousVersionName("RUN.CsV"));
    EXPECT_FALSE(core::isPreviousVersionName("run.qev"));
    EXPECT_FALSE(core::isPreviousVersionName("run.csv.qev"));
    EXPECT_FALSE(core::isPreviousVersionName("/data.csv/run"));
    EXPECT_FALSE(core::isPreviousVersionName("run.csvx"));
    const auto now = makePlainTime(2026, 12, 14, 9, 30, 5);
    // The stamp is day, month, year, then the time: 14 December 2026 at 09:30:05 gives
    // 141226-093005. A number, when given, is added before the extension to tell names of the same
    // second apart.
    EXPECT_EQ(core::autosaveName(now), "noname_141226-093005.qev");
    EXPECT_EQ(core::autosaveName(now, 2), "noname_141226-093005-2.qev");
    EXPECT_EQ(core::debugTraceName(now), "qev 141226-093005.log");
    EXPECT_EQ(core::debugTraceName(now, 3), "qev 141226-093005-3.log");
}

// A header and one sample.
void fillExample(Target& values)
{
    values.appendLine(">14/12/2026 09:30:05");
    values.appendSample(1, core::Measurement{{21.5432f, 108.41234f, 21.6001f, 108.43567f}});
}

TEST(SaveAndExport, RoundTripAndDecimalSeparators)
{
    TempDir dir;
    Target values;
    fillExample(values);
    values.appendSample(2, core::Measurement{{NAN, INFINITY, 21.6f, 108.4f}});
    const fs::path qev = dir.path() / "run.qev";
    ASSERT_TRUE(core::saveValues(values.lines(), qev).ok);
    const std::string saved = readFile(qev);
    EXPECT_TRUE(saved.starts_with(
        ">14/12/2026 09:30:05\r\n1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n"));
    EXPECT_EQ(saved, values.text());

    // Reading it back gives the text unchanged and no point for NaN or infinity.
    Target again;
    ASSERT_TRUE(load(qev, again).ok());
    EXPECT_EQ(again.text(), saved);
    EXPECT_EQ(again.points().size(), 6u);

    const fs::path dot = dir.path() / "dot.csv";
    ASSERT_TRUE(core::exportValues(values.lines(), dot, ".").ok);
    EXPECT_EQ(readFile(dot), saved);

    const fs::path comma = dir.path() / "comma.csv";
    Target example;
    fillExample(example);
    ASSERT_TRUE(core::exportValues(example.lines(), comma, ",").ok);
    EXPECT_EQ(readFile(comma),
              "\xEF\xBB\xBF>14/12/2026 09:30:05\r\n"
              "1;00:00:01;   21,5432; 108,41234;   21,6001; 108,43567\r\n");

    Target foreign;
    foreign.appendLine("1.5 caf\xE9");   // 8-bit text: code page 1251
    foreign.appendLine("2.5 \xD0\x9F");  // UTF-8
    const fs::path arabic = dir.path() / "arabic.csv";
    std::uint64_t progressTotal = 0;
    ASSERT_TRUE(
        core::exportValues(foreign.lines(), arabic, "\xD9\xAB",
                           [&](std::uint64_t, std::uint64_t total) { progressTotal = total; })
            .ok);
    EXPECT_EQ(readFile(arabic),
              "\xEF\xBB\xBF"
              "1\xD9\xAB"
              "5 caf\xD0\xB9\r\n2\xD9\xAB"
              "5 \xD0\x9F\r\n");
    EXPECT_EQ(progressTotal, 2u);
}

TEST(SaveAndExport, FailedWriteKeepsThePreviousFile)
{
    TempDir dir;
    const fs::path target = dir.path() / "run.qev";
    writeFile(target, "previous content\r\n");
    Target recording;
    for (int i = 0; i < 20000; ++i) recording.appendSample(i, core::Measurement{{1, 2, 3, 4}});
    const core::RecordingLines& big = recording.lines();

    core::WriteResult saved, exported;
    {
        const FileSizeLimit fullDisk(4096);
        QEV_REQUIRE_FILE_SIZE_LIMIT(fullDisk);
        saved = core::saveValues(big, target);
        exported = core::exportValues(big, target, ",");
    }

    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.empty());
    EXPECT_FALSE(exported.ok);
    EXPECT_EQ(readFile(target), "previous content\r\n");
    EXPECT_EQ(dir.entries(), 1u);  // no temporary file left behind

    // A folder that does not exist, and a folder in the target's place.
    EXPECT_FALSE(core::saveValues(big, dir.path() / "none" / "run.qev").ok);
    fs::create_directory(dir.path() / "folder.qev");
    const auto ontoFolder = core::saveValues(big, dir.path() / "folder.qev");
    EXPECT_FALSE(ontoFolder.ok);
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.qev"));
    EXPECT_EQ(dir.entries(), 2u);
}

#ifndef _WIN32  // symbolic links, FIFOs or devices at a name: POSIX only
TEST(SaveAndExport, ReplacesTheFileBehindALinkAndKeepsItsMode)
{
    TempDir dir;
    const fs::path real = dir.path() / "real.qev";
    const fs::path link = dir.path() / "link.qev";
    writeFile(real, "old\r\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);
    Target example;
    fillExample(example);
    ASSERT_TRUE(core::saveValues(example.lines(), link).ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), example.text());
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

}  // namespace
