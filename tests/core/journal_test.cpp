// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/files/data_files.h"
#include "core/files/journal.h"
#include "core/recording/recording.h"
#include "environment.h"
#include "file_size_limit.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using core::Journal;
using core::makePlainTime;
using core::Measurement;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
const core::PlainTime startTime = makePlainTime(2026, 12, 14, 9, 30, 5);
const core::PlainTime origin = makePlainTime(2026, 12, 1);

// Equality is exact on both doubles. That works for comparing two loads because values that are
// not finite give no point, so no NaN gets in here.
struct Point
{
    int series;
    double x, y;
    bool operator==(const Point&) const = default;
};

// The chart's points of a recording: each sample's values that make points, channel by
// channel.
std::vector<Point> pointsOf(const core::Recording& recording)
{
    std::vector<Point> points;
    const core::SampleSeries& samples = recording.samples();
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c)
            if (core::isPointValue(samples[i].values[c]))
                points.push_back({static_cast<int>(c), samples[i].time, samples[i].values[c]});
    return points;
}

// A recording as the window makes it: a header, then samples one second apart (some with
// values that are not finite), each line followed into the journal when there is one.
class Recorded
{
public:
    Recorded() : clock_(startTime, 1000), recording_(clock_) {}

    core::Recording& recording() { return recording_; }
    const core::RecordingLines& lines() const { return recording_.lines(); }
    const core::Clock& clock() const { return clock_; }

    void header(Journal* journal = nullptr)
    {
        recording_.addSegmentHeader();
        if (journal) {
            EXPECT_TRUE(journal->appendNewLines(lines()));
        }
    }
    // Returns what appendNewLines said (true without a journal).
    bool sample(Journal* journal = nullptr)
    {
        clock_.advance(1);
        const float k = static_cast<float>(++count_);
        Measurement m{{21.5f + k / 1000, 108.4f + k / 100, 21.6f, 108.43567f}};
        if (count_ % 7 == 0) m[2] = nan;
        if (count_ % 11 == 0) m[1] = inf;
        recording_.appendSample(recording_.sampleTime(), m);
        return journal ? journal->appendNewLines(lines()) : true;
    }

private:
    // Must stay declared before recording_, which is constructed from it; members are initialized
    // in order of declaration.
    core::ManualClock clock_;
    core::Recording recording_;
    int count_ = 0;
};

// The 5 ms period lets the test that waits for the sync thread finish quickly. Passing the
// recorder's clock makes the time in the journal's name predictable.
core::JournalOptions quickOptions(const core::Clock* clock = nullptr)
{
    core::JournalOptions options;
    options.syncPeriod = std::chrono::milliseconds(5);
    options.clock = clock;
    return options;
}

// One load, kept as the load result, the text it put into the store and the points it sent to the
// sink. Recovered and saved data are compared through this.
struct Loaded
{
    core::LoadResult result;
    std::string text;
    std::vector<Point> points;
};

Loaded loadOrphan(const core::OrphanJournal& orphan)
{
    Loaded loaded;
    Recorded into;
    loaded.result = orphan.load(into.recording());
    loaded.text = into.lines().text();
    loaded.points = pointsOf(into.recording());
    return loaded;
}

// What opening a saved file with this text gives.
Loaded loadText(const std::string& text)
{
    Loaded loaded;
    Recorded into;
    core::MemorySource source(text);
    loaded.result = core::loadQev(source, into.recording());
    loaded.text = into.lines().text();
    loaded.points = pointsOf(into.recording());
    return loaded;
}

std::vector<fs::path> entries(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
    return found;
}

class JournalTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works on an empty path.
    void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }
    const fs::path& data() const { return temp_.path(); }
    fs::path recovery() const { return core::recoveryFolder(data()); }

    std::unique_ptr<Journal> start(const core::RecordingLines& values,
                                   const core::Clock* clock = nullptr)
    {
        std::string error;
        auto journal = Journal::start(data(), values, &error, quickOptions(clock));
        EXPECT_TRUE(journal) << error;
        return journal;
    }

    TempDir temp_;
};

TEST_F(JournalTest, HoldsTheValuesTextAndOpensAsASavedFileDoes)
{
    Recorded recorded;
    recorded.header();
    auto journal = start(recorded.lines(), &recorded.clock());
    ASSERT_TRUE(journal);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(recorded.sample(journal.get()));
    recorded.recording().beginSegment();
    recorded.header(journal.get());
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(recorded.sample(journal.get()));

    const std::string text = recorded.lines().text();
    EXPECT_EQ(readFile(journal->path()), text);
    EXPECT_EQ(journal->lines(), recorded.lines().lineCount());
    EXPECT_EQ(journal->bytes(), text.size());
    EXPECT_EQ(journal->path().parent_path(), recovery());
    EXPECT_EQ(journal->path().filename(),
              "journal-20261214-093005-" + std::to_string(thisProcessId()) + ".qev");
#ifndef _WIN32  // (Windows gives a new file its folder's permissions)
    struct stat info
    {
    };
    ASSERT_EQ(::stat(recovery().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(journal->path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07077, 0u) << "only the user may read a journal";
#endif

    const fs::path path = journal->path();
    journal.reset();  // not removed: kept, as when the program dies
    ASSERT_TRUE(fs::exists(path));
    auto orphans = core::findOrphanJournals(data());
    ASSERT_EQ(orphans.size(), 1u);
    const auto& orphan = *orphans[0];
    EXPECT_EQ(orphan.path(), path);
    EXPECT_EQ(orphan.samples(), 60u);
    EXPECT_TRUE(orphan.fromHeader());
    EXPECT_EQ(orphan.started(), startTime);
    EXPECT_FALSE(orphan.lastLineCut());
    EXPECT_EQ(orphan.completeBytes(), text.size());

    const Loaded recovered = loadOrphan(orphan);
    const Loaded saved = loadText(text);
    ASSERT_TRUE(recovered.result.ok());
    EXPECT_EQ(recovered.text, text);
    EXPECT_EQ(recovered.points, saved.points);
    EXPECT_EQ(recovered.points.size(), 60u * 4 - 60 / 7 - 60 / 11);
}

TEST_F(JournalTest, StartsWithTheWholeRecordingAndFollowsIt)
{
    // Recording continued after Open: the loaded lines, kept byte for byte, come first.
    const std::string file =
        "\r\n>01/12/2026 08:00:00\r\n1;00:00:01;  1.5;2;3;4\r\n\r\n"
        "1;00:00:02;   21.5432; 108.41234;   21.6001; 108.43567\r\n";
    Recorded recorded;
    core::MemorySource source(file);
    ASSERT_TRUE(core::loadQev(source, recorded.recording()).ok());
    EXPECT_FALSE(recorded.recording().beginSegment());  // goes on after the loaded samples
    recorded.header();
    auto journal = start(recorded.lines());
    ASSERT_TRUE(journal);
    EXPECT_EQ(readFile(journal->path()), recorded.lines().text());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(recorded.sample(journal.get()));
    EXPECT_EQ(readFile(journal->path()), recorded.lines().text());
    EXPECT_TRUE(recorded.sample(journal.get()) && recorded.sample(nullptr) &&
                recorded.sample(journal.get()))
        << "several new lines go out together";
    EXPECT_EQ(readFile(journal->path()), recorded.lines().text());

    // Clear while recording: a new journal from the cleared text, the old one removed.
    recorded.recording().clear();
    recorded.header();
    EXPECT_FALSE(journal->appendNewLines(recorded.lines())) << "the text lost lines";
    auto next = start(recorded.lines());
    ASSERT_TRUE(next);
    EXPECT_NE(next->path(), journal->path());
    std::string error;
    EXPECT_TRUE(journal->remove(&error)) << error;
    EXPECT_FALSE(journal->appendNewLines(recorded.lines()));
    ASSERT_TRUE(recorded.sample(next.get()));
    EXPECT_EQ(entries(recovery()), std::vector<fs::path>{next->path()});
    EXPECT_EQ(readFile(next->path()), recorded.lines().text());

    // A save and a normal exit remove it.
    const fs::path path = next->path();
    EXPECT_TRUE(next->remove(&error)) << error;
    EXPECT_TRUE(next->remove()) << "once removed, stays removed";
    next.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(core::findOrphanJournals(data()).empty());
}

TEST_F(JournalTest, SyncThreadFlushesWhatWasWritten)
{
    Recorded recorded;
    recorded.header();
    auto journal = start(recorded.lines());
    ASSERT_TRUE(journal);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(recorded.sample(journal.get()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (journal->syncedBytes() != journal->bytes() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(journal->syncedBytes(), journal->bytes());
    }
    EXPECT_FALSE(journal->failed());
    EXPECT_FALSE(journal->takeFailure());
}

// The killed writers are forked children of the test (POSIX); on Windows qevctl's process
// tests kill a recording writer.
#ifndef _WIN32
TEST_F(JournalTest, KilledWriterLeavesEveryLineItAppended)
{
    constexpr int samples = 300;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer: never flushes to disk (an hour's period) before it is killed.
        ::close(ready[0]);
        Recorded recorded;
        recorded.header();
        core::JournalOptions options;
        options.syncPeriod = std::chrono::hours(1);
        auto journal = Journal::start(data(), recorded.lines(), nullptr, options);
        char done = journal ? 'y' : 'n';
        for (int i = 0; journal && i < samples; ++i)
            if (!recorded.sample(journal.get())) done = 'n';
        (void)!::write(ready[1], &done, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);

    // While the writer lives, its journal is nobody else's.
    EXPECT_TRUE(core::findOrphanJournals(data()).empty());
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(done, 'y');

    Recorded expected;
    expected.header();
    for (int i = 0; i < samples; ++i) expected.sample();
    auto orphans = core::findOrphanJournals(data());
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0]->samples(), static_cast<std::uint64_t>(samples));
    EXPECT_FALSE(orphans[0]->lastLineCut());
    const Loaded recovered = loadOrphan(*orphans[0]);
    ASSERT_TRUE(recovered.result.ok());
    EXPECT_EQ(recovered.text, expected.lines().text());
}

// Killed at random moments while it starts a journal from a long recording (before, during
// and after the start): the folder never holds a journal with a part of the recording, only
// complete ones, and what the killed processes were writing goes with the next look.
TEST_F(JournalTest, KillsWhileStartingNeverLeaveAPartialJournal)
{
    constexpr int samples = 40000;
    Recorded recorded;
    recorded.header();
    for (int i = 0; i < samples; ++i) recorded.sample();
    const std::string text = recorded.lines().text();

    const auto begin = std::chrono::steady_clock::now();
    {
        auto journal = start(recorded.lines());
        ASSERT_TRUE(journal);
        journal->remove();
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - begin);
    std::mt19937 random(20261214);
    std::uniform_int_distribution<long long> moment(0, took.count() * 3 / 2);

    for (int kill = 0; kill < 12; ++kill) {
        int starting[2];
        ASSERT_EQ(::pipe(starting), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(starting[0]);
            (void)!::write(starting[1], "s", 1);
            auto journal = Journal::start(data(), recorded.lines());
            for (;;) ::pause();
        }
        ::close(starting[1]);
        char byte = 0;
        ASSERT_EQ(::read(starting[0], &byte, 1), 1);
        ::close(starting[0]);
        // The moment of the kill after the start began, not a wait for something.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (const auto& path : entries(recovery())) {
            const std::string name = path.filename().string();
            if (name.starts_with("journal-")) {
                EXPECT_EQ(readFile(path), text) << "kill " << kill << ": " << name;
            }
        }
    }

    std::size_t complete = 0;
    for (const auto& path : entries(recovery()))
        if (path.filename().string().starts_with("journal-")) ++complete;
    const auto orphans = core::findOrphanJournals(data());
    EXPECT_EQ(orphans.size(), complete);
    for (const auto& orphan : orphans) EXPECT_EQ(orphan->samples(), std::uint64_t{samples});
    EXPECT_EQ(entries(recovery()).size(), complete) << "the temporary files went";
}

#endif

// A recovered journal is continued where it stands: the line a power cut cut off (and the
// zeros after it) goes, new lines follow, the side file keeps the recording's file name, and
// nothing is copied. One that is not exactly what the program writes stays as it was.
TEST_F(JournalTest, RecoveredJournalIsContinuedWithoutACopy)
{
    Recorded recorded;
    recorded.header();
    fs::path path;
    {
        auto journal = start(recorded.lines(), &recorded.clock());
        ASSERT_TRUE(journal);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(recorded.sample(journal.get()));
        std::string error;
        ASSERT_TRUE(journal->setFileName("/data/first.qev", &error)) << error;
        ASSERT_TRUE(journal->setFileName("/data/run 1.qev", &error)) << error;
        path = journal->path();
    }  // the process dies
    std::ofstream(path, std::ios::app | std::ios::binary) << "6;00:0" << std::string(100, '\0');

    Recorded next;
    {
        auto orphans = core::findOrphanJournals(data());
        ASSERT_EQ(orphans.size(), 1u);
        core::OrphanJournal& orphan = *orphans[0];
        EXPECT_EQ(orphan.fileName(), "/data/run 1.qev");
        EXPECT_TRUE(orphan.continuable());
        ASSERT_TRUE(orphan.load(next.recording()).ok());
        EXPECT_EQ(next.lines().text(), recorded.lines().text());
        std::string error;
        auto journal = Journal::adopt(orphan, next.lines(), &error, quickOptions());
        ASSERT_TRUE(journal) << error;
        EXPECT_EQ(journal->path(), path);
        EXPECT_EQ(journal->fileName(), "/data/run 1.qev");
        EXPECT_EQ(journal->lines(), next.lines().lineCount());
        EXPECT_TRUE(orphan.remove()) << "the journal is no longer the orphan's";
        next.recording().beginSegment();
        next.header(journal.get());
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(next.sample(journal.get()));
        EXPECT_EQ(readFile(path), next.lines().text());
        EXPECT_EQ(entries(recovery()).size(), 2u) << "the journal and its side file, no copy";
    }
    auto again = core::findOrphanJournals(data());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->samples(), 8u);
    EXPECT_EQ(again[0]->fileName(), "/data/run 1.qev");
    std::string error;
    ASSERT_TRUE(again[0]->remove(&error)) << error;
    EXPECT_TRUE(entries(recovery()).empty()) << "the side file went with it";

    // Not continued: the orphan stays as it was, and still loads.
    const std::string plain = ">14/12/2026 09:30:05\r\n1;00:00:01; 1; 2; 3; 4\r\n";
    const struct
    {
        const char* what;
        std::string content;
        bool extraLine;  // the store holds a line more than the journal
    } cases[] = {
        {"LF line breaks", ">14/12/2026 09:30:05\n1;00:00:01; 1; 2; 3; 4\n", false},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + plain, false},
        {"a CR without its LF", plain + "1;00:00:02; 1; 2; 3; 4\r", false},
        {"other lines", plain, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.content);
        auto orphans = core::findOrphanJournals(data());
        ASSERT_EQ(orphans.size(), 1u);
        Recorded loaded;
        ASSERT_TRUE(orphans[0]->load(loaded.recording()).ok());
        if (c.extraLine) loaded.recording().appendLine(">15/12/2026 00:00:00");
        EXPECT_FALSE(Journal::adopt(*orphans[0], loaded.lines(), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(readFile(path), c.content);
        EXPECT_TRUE(orphans[0]->remove(&error)) << error;
    }
}

// The journal with the most samples is offered first (a recording continued after kills holds
// more than the journals a bug once left); with as many, the order of their names.
TEST_F(JournalTest, TheOneWithTheMostSamplesComesFirst)
{
    const std::string header = ">14/12/2026 09:30:05\r\n";
    const std::string line = "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n";
    fs::create_directory(recovery());
    const struct
    {
        const char* name;
        int samples;
    } journals[] = {{"journal-20261201-000000-1.qev", 2},
                    {"journal-20261202-000000-2.qev", 5},
                    {"journal-20261203-000000-3.qev", 5},
                    {"journal-20261204-000000-4.qev", 0}};
    for (const auto& j : journals) {
        std::string text = header;
        for (int i = 0; i < j.samples; ++i) text += line;
        writeFile(recovery() / j.name, text);
    }
    const auto orphans = core::findOrphanJournals(data());
    ASSERT_EQ(orphans.size(), 4u);
    const int order[] = {1, 2, 0, 3};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(orphans[i]->path().filename(), journals[order[i]].name) << i;
}

TEST_F(JournalTest, CutLastLineIsLeftOutAndReported)
{
    Recorded recorded;
    recorded.header();
    for (int i = 0; i < 4; ++i) recorded.sample();
    const std::string whole = recorded.lines().text();
    const std::string last = recorded.lines().line(4);
    const std::string before = whole.substr(0, whole.size() - last.size() - 2);
    struct Case
    {
        const char* name;
        std::string content;
        std::uint64_t samples;  // complete sample lines
        std::uint64_t cut;      // bytes of the cut line
    };
    const Case cases[] = {
        {"whole", whole, 4, 0},
        {"no line break yet", whole.substr(0, whole.size() - 2), 3, last.size()},
        // Six fields, the last value cut short: read alone it would give a wrong value.
        {"in the last value", whole.substr(0, whole.size() - 5), 3, last.size() - 3},
        {"CR without its LF", whole.substr(0, whole.size() - 1), 4, 0},
        {"in the day field", before + "1", 3, 1},
        {"zeros after a power cut", whole + std::string(4096, '\0'), 4, 4096},
        {"header only, cut", ">14/12/2026 09:3", 0, 16},
        {"empty", "", 0, 0},
        {"header naming the thermometer", ">14/12/2026 09:30:05 QEV00417" + whole.substr(20), 4, 0},
    };
    fs::create_directory(recovery());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = recovery() / "journal-test.qev";
        writeFile(path, c.content);
        auto orphans = core::findOrphanJournals(data());
        ASSERT_EQ(orphans.size(), 1u);
        const auto& orphan = *orphans[0];
        EXPECT_EQ(orphan.samples(), c.samples);
        EXPECT_EQ(orphan.lastLineCut(), c.cut > 0);
        EXPECT_EQ(orphan.cutBytes(), c.cut);
        EXPECT_EQ(orphan.completeBytes(), c.content.size() - c.cut);
        const Loaded recovered = loadOrphan(orphan);
        ASSERT_TRUE(recovered.result.ok()) << recovered.result.message;
        const Loaded expected = loadText(c.content.substr(0, c.content.size() - c.cut));
        EXPECT_EQ(recovered.text, expected.text);
        EXPECT_EQ(recovered.points, expected.points);
        const bool header = c.content.starts_with(">14/12/2026 09:30:05\r") ||
                            c.content.starts_with(">14/12/2026 09:30:05 QEV00417\r");
        EXPECT_EQ(orphan.fromHeader(), header);
        if (header) {
            EXPECT_EQ(orphan.started(), startTime);
        }
        orphans.clear();
        EXPECT_TRUE(fs::exists(path)) << "kept until the user says otherwise";
        fs::remove(path);
    }
}

TEST_F(JournalTest, TwoOpenersNeverTakeTheSameJournal)
{
    Recorded recorded;
    recorded.header();
    auto first = start(recorded.lines(), &recorded.clock());
    auto second = start(recorded.lines(), &recorded.clock());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path(), second->path()) << "started in the same second";
    EXPECT_TRUE(core::findOrphanJournals(data()).empty()) << "both are held by this process";

    const fs::path path = first->path();
    first.reset();
    auto taken = core::findOrphanJournals(data());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]->path(), path);
    EXPECT_TRUE(core::findOrphanJournals(data()).empty()) << "taken over by the first finder";

    taken.clear();  // the user's "No": kept, and offered again
    EXPECT_TRUE(fs::exists(path));
    taken = core::findOrphanJournals(data());
    ASSERT_EQ(taken.size(), 1u);
    std::string error;
    EXPECT_TRUE(taken[0]->remove(&error)) << error;  // the user's "Delete"
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(entries(recovery()), std::vector<fs::path>{second->path()});
}

TEST_F(JournalTest, FullDiskIsReportedOnceAndRecordingGoesOn)
{
    Recorded recorded;
    recorded.header();
    auto journal = start(recorded.lines());
    ASSERT_TRUE(journal);
    const std::uint64_t line =
        core::formatSampleLine(1, Measurement{{21.5f, 108.4f, 21.6f, 108.4f}}).size() + 2;
    std::size_t written = 0;
    std::size_t failures = 0;
    {
        FileSizeLimit limit(journal->bytes() + 2 * line + line / 2);
        QEV_REQUIRE_FILE_SIZE_LIMIT(limit);
        for (int i = 0; i < 10; ++i) {
            if (recorded.sample(journal.get())) ++written;
            if (journal->takeFailure()) ++failures;
        }
        EXPECT_EQ(recorded.lines().lineCount(), 11u) << "the recording went on";
        EXPECT_TRUE(journal->failed());
        EXPECT_EQ(written, 2u);
        EXPECT_EQ(failures, 1u);

        // A journal that cannot even take the recording's lines is not started, nor left.
        std::string error;
        EXPECT_FALSE(Journal::start(data(), recorded.lines(), &error, quickOptions()));
        EXPECT_NE(error.find("File too large"), std::string::npos) << error;
        EXPECT_EQ(entries(recovery()), std::vector<fs::path>{journal->path()});
    }
    EXPECT_FALSE(recorded.sample(journal.get())) << "stopped for good";
    EXPECT_FALSE(journal->takeFailure());
    journal.reset();

    // Every line written before the failure, and no piece of the one it cut.
    auto orphans = core::findOrphanJournals(data());
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0]->samples(), 2u);
    EXPECT_FALSE(orphans[0]->lastLineCut());
    const Loaded recovered = loadOrphan(*orphans[0]);
    ASSERT_TRUE(recovered.result.ok());
    EXPECT_EQ(recovered.text, recorded.lines().text().substr(0, orphans[0]->completeBytes()));
}

// Symbolic links and FIFOs are POSIX's (on Windows a link needs a privilege users lack).
#ifndef _WIN32
TEST_F(JournalTest, NamesTheProgramChoosesAreNeverFollowedThroughLinks)
{
    Recorded recorded;
    recorded.header();
    const fs::path victim = data() / "victim.qev";
    writeFile(victim, "precious");

    // A link at the recovery folder: neither used nor read.
    const fs::path elsewhere = data() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, recovery());
    std::string error;
    EXPECT_FALSE(Journal::start(data(), recorded.lines(), &error, quickOptions()));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    error.clear();
    EXPECT_TRUE(core::findOrphanJournals(data(), &error).empty());
    EXPECT_FALSE(error.empty());
    fs::remove(recovery());

    // A link planted at the journal's name: the journal takes another name.
    fs::create_directory(recovery());
    const fs::path planted =
        recovery() / ("journal-20261214-093005-" + std::to_string(::getpid()) + ".qev");
    fs::create_symlink(victim, planted);
    auto journal = start(recorded.lines(), &recorded.clock());
    ASSERT_TRUE(journal);
    EXPECT_NE(journal->path(), planted);
    ASSERT_TRUE(recorded.sample(journal.get()));
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(planted));

    // What is not a journal file is not offered: links (to a real journal too), FIFOs,
    // folders, other names. None of them makes the search wait.
    const fs::path real = elsewhere / "journal-real.qev";
    writeFile(real, recorded.lines().text());
    fs::create_symlink(real, recovery() / "journal-link.qev");
    ASSERT_EQ(::mkfifo((recovery() / "journal-fifo.qev").c_str(), 0600), 0);
    fs::create_directory(recovery() / "journal-folder.qev");
    writeFile(recovery() / "notes.txt", recorded.lines().text());
    journal.reset();
    auto orphans = core::findOrphanJournals(data());
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0]->samples(), 1u);

    // Deleting leaves alone a file that took the journal's place.
    const fs::path path = orphans[0]->path();
    fs::rename(path, recovery() / "moved.qev");
    writeFile(path, "another file");
    error.clear();
    EXPECT_FALSE(orphans[0]->remove(&error));
    EXPECT_NE(error.find("another file took its place"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), "another file");
    EXPECT_EQ(readFile(victim), "precious");
}
#endif

}  // namespace

namespace {

// qevctl's record: the journal is the recording's file itself, at the user's name.
TEST_F(JournalTest, AtAChosenNameIsTheFileAndNeverReplacesOne)
{
    Recorded recorded;
    recorded.header();
    const fs::path path = data() / "run.qev";
    std::string error;
    auto journal = Journal::create(path, recorded.lines(), &error, quickOptions(nullptr));
    ASSERT_TRUE(journal) << error;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(recorded.sample(journal.get()));
    EXPECT_EQ(journal->path(), path);
    EXPECT_EQ(readFile(path), recorded.lines().text());
    journal.reset();
    EXPECT_EQ(readFile(path), recorded.lines().text());
    EXPECT_TRUE(core::findOrphanJournals(data()).empty()) << "not a journal to recover";

    // Neither a file nor a link of that name is replaced.
#ifdef _WIN32
    const char* names[] = {"run.qev"};  // (symbolic links are POSIX's)
#else
    fs::create_symlink(data() / "elsewhere.qev", data() / "link.qev");
    const char* names[] = {"run.qev", "link.qev"};
#endif
    for (const char* name : names) {
        EXPECT_FALSE(Journal::create(data() / name, recorded.lines(), &error)) << name;
        EXPECT_NE(error.find("File exists"), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(data() / "elsewhere.qev"));
    EXPECT_FALSE(Journal::create(data() / "missing" / "run.qev", recorded.lines(), &error));
}

}  // namespace
