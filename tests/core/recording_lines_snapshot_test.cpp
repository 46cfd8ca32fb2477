// SPDX-License-Identifier: GPL-3.0-or-later
// A snapshot of a recording's lines: the lines it was taken with, whatever the recording does
// afterwards, read on another thread while the recording grows and is cleared.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/recording/recording.h"

namespace {

core::Measurement sampleOf(int i)
{
    return {{21.5f + static_cast<float>(i) * 0.001f, 108.0f, 22.0f, 108.3f}};
}

// Appends `count` samples, one second apart from recording time `first`.
void addSamples(core::Recording& recording, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        recording.appendSample(recording.dayOrigin() + i, sampleOf(i));
}

// Chunks partly filled when the snapshot is taken (samples, text bytes, line lengths and a
// line of 64 KiB or more), so that later appends write into chunks the snapshot shares.
void fillMixed(core::Recording& recording)
{
    recording.appendLine(">14/12/2026 09:30:05");
    addSamples(recording, 1, 4000);
    recording.appendLine(std::string(70'000, 'x'));
    recording.appendLine("caf\xE9");
    recording.appendLine("");
    addSamples(recording, 4001, 10);
}

class RecordingLinesSnapshot : public ::testing::Test
{
protected:
    core::ManualClock clock_{core::makePlainTime(2026, 12, 14, 9, 30, 5), 0};
    std::unique_ptr<core::Recording> recording_ = std::make_unique<core::Recording>(clock_);
};

TEST_F(RecordingLinesSnapshot, KeepsItsLinesWhateverTheRecordingDoes)
{
    core::Recording& recording = *recording_;
    fillMixed(recording);
    const std::string text = recording.lines().text();
    const std::size_t count = recording.lines().lineCount();
    const auto snapshot = recording.lines().snapshot();
    ASSERT_EQ(snapshot->lineCount(), count);
    EXPECT_EQ(snapshot->text(), text);

    addSamples(recording, 5000, 300);
    recording.appendLine(std::string(80'000, 'y'));
    for (int i = 0; i < 100; ++i) recording.appendLine("line " + std::to_string(i));
    EXPECT_EQ(snapshot->lineCount(), count);
    EXPECT_EQ(snapshot->text(), text);
    EXPECT_EQ(snapshot->line(count - 1), core::formatSampleLine(4010, sampleOf(4010)));
    EXPECT_EQ(snapshot->line(count), "");  // the recording's later lines are not in it

    recording.clear();
    recording.appendLine("after the clear");
    EXPECT_EQ(snapshot->text(), text);
    EXPECT_EQ(recording.lines().text(), "after the clear\r\n");

    // A snapshot outlives its recording.
    const auto second = recording.lines().snapshot();
    recording_.reset();
    EXPECT_EQ(second->text(), "after the clear\r\n");
    EXPECT_EQ(snapshot->text(), text);
}

// The copy the "Values" page and an autosave make on a worker thread: the reader goes through
// the snapshot line by line while the writer appends into the chunks they share, clears and
// fills the recording again. ThreadSanitizer runs it too (label threaded).
TEST_F(RecordingLinesSnapshot, ReadOnAnotherThreadWhileTheRecordingGrowsAndClears)
{
    core::Recording& recording = *recording_;
    fillMixed(recording);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < recording.lines().lineCount(); ++i)
        expected.push_back(recording.lines().line(i));
    const auto snapshot = recording.lines().snapshot();

    std::atomic<bool> writing{true};
    std::vector<std::string> read;
    std::string joined;
    int passes = 0;
    std::thread reader([&] {
        do {
            read.clear();
            std::string line;
            for (std::size_t i = 0; i < snapshot->lineCount(); ++i) {
                snapshot->lineTo(i, line);
                read.push_back(line);
            }
            joined = snapshot->text();
            ++passes;
        } while (writing.load());
    });
    for (int round = 0; round < 5; ++round) {
        addSamples(recording, 5000, 20'000);
        for (int i = 0; i < 2000; ++i) recording.appendLine("text line " + std::to_string(i));
        if (round % 2 == 1) recording.clear();
    }
    writing = false;
    reader.join();
    EXPECT_GE(passes, 1);

    EXPECT_EQ(read, expected);
    std::string text;
    for (const std::string& line : expected) text += line + "\r\n";
    EXPECT_EQ(joined, text);
}

}  // namespace
