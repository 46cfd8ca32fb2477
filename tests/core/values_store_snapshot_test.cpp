// A snapshot of the "Values" store: the lines it was taken with, whatever the store does
// afterwards, read on another thread while the store grows and is cleared.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/recording.h"
#include "core/values_store.h"

namespace {

core::Measurement sampleOf(int i)
{
    return {{21.5f + static_cast<float>(i) * 0.001f, 108.0f, 22.0f, 108.3f}};
}

// Appends `count` sample lines, one second apart from recording time `first`.
void addSamples(core::ValuesStore& store, int first, int count)
{
    for (int i = first; i < first + count; ++i) store.appendSample(i, sampleOf(i));
}

// Chunks partly filled when the snapshot is taken (samples, text bytes, line lengths and a
// line of 64 KiB or more), so that later appends write into chunks the snapshot shares.
core::ValuesStore mixedStore()
{
    core::ValuesStore store;
    store.appendLine(">14/12/2026 09:30:05");
    addSamples(store, 1, 4000);
    store.appendLine(std::string(70'000, 'x'));
    store.appendLine("caf\xE9");
    store.appendLine("");
    addSamples(store, 4001, 10);
    return store;
}

TEST(ValuesStoreSnapshot, KeepsItsLinesWhateverTheStoreDoes)
{
    core::ValuesStore store = mixedStore();
    const std::string text = store.text();
    const std::size_t count = store.lineCount();
    const auto snapshot = store.snapshot();
    ASSERT_EQ(snapshot->lineCount(), count);
    EXPECT_EQ(snapshot->text(), text);

    addSamples(store, 5000, 300);
    store.appendLine(std::string(80'000, 'y'));
    for (int i = 0; i < 100; ++i) store.appendLine("line " + std::to_string(i));
    EXPECT_EQ(snapshot->lineCount(), count);
    EXPECT_EQ(snapshot->text(), text);
    EXPECT_EQ(snapshot->line(count - 1), core::formatSampleLine(4010, sampleOf(4010)));
    EXPECT_EQ(snapshot->line(count), "");  // the store's later lines are not in it

    store.clear();
    store.appendLine("after the clear");
    EXPECT_EQ(snapshot->text(), text);
    EXPECT_EQ(store.text(), "after the clear\r\n");

    // A snapshot outlives its store.
    const auto second = store.snapshot();
    store = core::ValuesStore();
    EXPECT_EQ(second->text(), "after the clear\r\n");
}

// The copy the "Values" page makes on a worker thread: the reader goes through the snapshot line
// by line while the writer appends into the chunks they share, clears and fills the store again.
// ThreadSanitizer runs it too (label threaded).
TEST(ValuesStoreSnapshot, ReadOnAnotherThreadWhileTheStoreGrowsAndClears)
{
    core::ValuesStore store = mixedStore();
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < store.lineCount(); ++i) expected.push_back(store.line(i));
    const auto snapshot = store.snapshot();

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
        addSamples(store, 5000, 20'000);
        for (int i = 0; i < 2000; ++i) store.appendLine("text line " + std::to_string(i));
        if (round % 2 == 1) store.clear();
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
