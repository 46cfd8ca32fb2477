// SPDX-License-Identifier: GPL-3.0-or-later
// The recording document without a window: live samples into the journal and to observers, a
// Clear, saves, autosaves on the worker (from the journal and from a snapshot), open, recovery
// of a journal a dead process left, the recording that is its own file (qevctl's), what a
// signal keeps, and two documents side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/files/recording_document.h"
#include "file_size_limit.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using core::makePlainTime;
using core::Measurement;
using core::RecordingDocument;

const Measurement example{{21.5432f, 108.41234f, 21.6001f, 108.43567f}};

// What an observer heard, in order.
class Heard final : public core::RecordingObserver
{
public:
    std::vector<std::string> events;
    std::vector<core::WriteResult> autosaves;
    std::string journalFailure;

    void onSampleAppended(const core::Sample& sample, bool live) override
    {
        events.push_back(std::string(live ? "live " : "sample ") +
                         std::to_string(sample.values[0]));
    }
    void onLinesAppended(std::size_t first, std::size_t count) override
    {
        events.push_back("lines " + std::to_string(first) + "+" + std::to_string(count));
    }
    void onSegmentBegun(bool monthStart) override
    {
        events.push_back(monthStart ? "segment at month start" : "segment after data");
    }
    void onCleared() override { events.push_back("cleared"); }
    void onLoaded() override { events.push_back("loaded"); }
    void onModifiedChanged(bool modified) override
    {
        events.push_back(modified ? "modified" : "saved");
    }
    void onFileNamesChanged() override { events.push_back("names"); }
    void onJournalFailed(const std::string& error) override { journalFailure = error; }
    void onAutosaveFinished(const core::WriteResult& result) override
    {
        autosaves.push_back(result);
    }
};

class RecordingDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    const fs::path& data() const { return folder_.path(); }
    fs::path recovery() const { return core::recoveryFolder(data()); }

    // A document in the test's data folder whose autosave results the test applies itself
    // (finishAutosave), or on the signal of `ended`.
    std::unique_ptr<RecordingDocument> makeDocument(std::atomic<int>* ended = nullptr)
    {
        core::DocumentOptions options;
        options.dataFolder = data();
        options.clock = &clock_;
        options.journalSyncPeriod = std::chrono::milliseconds(5);
        if (ended) options.autosaveEnded = [ended] { ++*ended; };
        return std::make_unique<RecordingDocument>(std::move(options));
    }

    // Recording on with a header and `samples` samples a second apart.
    void record(RecordingDocument& document, int samples)
    {
        document.setLive(true);
        document.beginSegment();
        document.addSegmentHeader("QEV00417");
        for (int i = 0; i < samples; ++i) {
            clock_.advance(1);
            document.recordSample(example);
        }
    }

    static std::vector<fs::path> journals(const fs::path& folder)
    {
        std::vector<fs::path> found;
        if (!fs::exists(folder)) return found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".qev") found.push_back(entry.path());
        return found;
    }

    core::ManualClock clock_{makePlainTime(2026, 12, 14, 9, 30, 5), 0};
    TempDir folder_;
};

// Live samples go to the journal line by line and to the observers in order; a sample that
// completes while not live adds nothing; a Clear ends the journal and the next live line
// starts a new one.
TEST_F(RecordingDocumentTest, LiveSamplesFollowTheJournalAndTheObservers)
{
    auto document = makeDocument();
    Heard heard;
    document->addObserver(heard);
    EXPECT_FALSE(document->recordSample(example));  // not live
    record(*document, 2);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"segment at month start", "lines 0+1",
                                                      "modified", "lines 1+1", "live 21.543200",
                                                      "lines 2+1", "live 21.543200"}));
    const core::RecordingLines& lines = document->recording().lines();
    ASSERT_TRUE(document->journal());
    EXPECT_EQ(lines.line(0), ">14/12/2026 09:30:05 QEV00417");
    EXPECT_EQ(lines.line(2), "1;00:00:02;   21.5432; 108.41234;   21.6001; 108.43567");
    EXPECT_EQ(readFile(document->journal()->path()), lines.text());
    EXPECT_TRUE(document->journalHoldsEverything());
    EXPECT_EQ(document->recording().samples().size(), 2u);

    // Stopped: the journal stays; a late measurement adds nothing.
    document->setLive(false);
    EXPECT_FALSE(document->recordSample(example));
    EXPECT_EQ(lines.lineCount(), 3u);
    const fs::path first = document->journal()->path();

    document->clear();
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(document->modified());
    EXPECT_FALSE(document->journal());
    EXPECT_FALSE(fs::exists(first));
    record(*document, 1);
    ASSERT_TRUE(document->journal());
    EXPECT_EQ(readFile(document->journal()->path()), lines.text());
    EXPECT_EQ(journals(recovery()).size(), 1u);
}

// A save names the file and leaves nothing unsaved; with recording off the journal goes, while
// recording it stays. A save that fails keeps the state and says so.
TEST_F(RecordingDocumentTest, SaveNamesTheFileAndEndsTheJournalOnceRecordingIsOff)
{
    auto document = makeDocument();
    record(*document, 3);
    const fs::path file = data() / "run.qev";
    ASSERT_TRUE(document->save(file).ok);
    EXPECT_EQ(readFile(file), document->recording().lines().text());
    EXPECT_FALSE(document->modified());
    EXPECT_EQ(document->saveFileName(), file);
    EXPECT_EQ(document->shownFileName(), file);
    ASSERT_TRUE(document->journal()) << "recording goes on: the journal stays";
    EXPECT_EQ(document->journal()->fileName(), file.string());

    clock_.advance(1);
    document->recordSample(example);
    EXPECT_TRUE(document->modified());
    document->setLive(false);
    ASSERT_TRUE(document->save(file).ok);
    EXPECT_FALSE(document->journal());
    EXPECT_TRUE(journals(recovery()).empty());

    const fs::path nowhere = data() / "missing" / "run.qev";
    clock_.advance(1);
    document->appendSample(document->recording().sampleTime(), example);
    EXPECT_FALSE(document->save(nowhere).ok);
    EXPECT_TRUE(document->modified());
    EXPECT_TRUE(document->lastSaveFailed());
    EXPECT_EQ(document->shownFileName(), file);
}

// An autosave's job runs on the worker: from the journal while it holds every line, from a
// snapshot of the lines otherwise. Both write what a save writes; a sample during the write
// leaves the recording modified; a Clear meanwhile applies nothing.
TEST_F(RecordingDocumentTest, AutosaveOnTheWorkerFromTheJournalOrASnapshot)
{
    for (const bool journaled : {true, false}) {
        SCOPED_TRACE(journaled ? "from the journal" : "from a snapshot");
        std::atomic<int> ended{0};
        auto document = makeDocument(&ended);
        if (!journaled) document->setJournalFolder({});
        Heard heard;
        document->addObserver(heard);
        record(*document, 20000);
        EXPECT_EQ(document->journal() != nullptr, journaled);

        ASSERT_TRUE(document->startAutosave());
        EXPECT_FALSE(document->startAutosave()) << "one at a time";
        const std::string written = document->recording().lines().text();
        clock_.advance(1);
        document->recordSample(example);  // while the worker writes
        document->finishAutosave();
        EXPECT_EQ(ended.load(), 1);
        ASSERT_EQ(heard.autosaves.size(), 1u);
        ASSERT_TRUE(heard.autosaves[0].ok) << heard.autosaves[0].error;
        const fs::path file = data() / core::autosaveName(clock_.wallNow() - 1);
        EXPECT_EQ(heard.autosaves[0].path, file);
        EXPECT_EQ(readFile(file), written);
        EXPECT_EQ(document->saveFileName(), file);
        EXPECT_EQ(document->shownFileName(), file);
        EXPECT_TRUE(document->modified()) << "the sample after the snapshot is not in the file";
        const core::AutosaveProgress progress = document->autosaveProgress();
        EXPECT_EQ(progress.done, written.size());

        // Again to the same file, with nothing new: not modified.
        ASSERT_TRUE(document->startAutosave());
        document->finishAutosave();
        EXPECT_EQ(readFile(file), document->recording().lines().text());
        EXPECT_FALSE(document->modified());

        // Cleared while it runs: the file written is not the recording's any more.
        clock_.advance(1);
        document->recordSample(example);
        ASSERT_TRUE(document->startAutosave());
        document->clear();
        document->finishAutosave();
        EXPECT_EQ(heard.autosaves.size(), 2u);
        EXPECT_FALSE(document->modified());
        fs::remove(file);
    }
}

// Open: the file's names, not modified; a format error leaves nothing, nor a name. A previous
// version's file is never the target of an autosave.
TEST_F(RecordingDocumentTest, OpenAndItsFailures)
{
    auto document = makeDocument();
    Heard heard;
    document->addObserver(heard);
    const fs::path good = data() / "good.qev";
    writeFile(good,
              ">14/12/2026 09:30:05\r\n1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n");
    ASSERT_TRUE(document->open(good).ok());
    EXPECT_EQ(document->recording().lines().text(), readFile(good));
    EXPECT_EQ(document->recording().samples().size(), 1u);
    EXPECT_EQ(document->openFileName(), good);
    EXPECT_EQ(document->saveFileName(), good);
    EXPECT_FALSE(document->modified());
    EXPECT_EQ(heard.events.front(), "cleared");
    EXPECT_EQ(std::count(heard.events.begin(), heard.events.end(), "loaded"), 1);

    const fs::path bad = data() / "bad.qev";
    writeFile(bad, "1;00:00:01;1;2;3\r\n");
    const core::LoadResult result = document->open(bad);
    EXPECT_EQ(result.status, core::LoadStatus::FormatError);
    EXPECT_TRUE(document->recording().lines().empty());
    EXPECT_TRUE(document->recording().samples().empty());
    EXPECT_TRUE(document->saveFileName().empty());
    EXPECT_TRUE(document->openFileName().empty());

    const fs::path old = data() / "old.csv";
    writeFile(old, ">14.12.2012 10:20:30\r\n1;10:20:31;21,5;108,4;21,6;108,4\r\n");
    ASSERT_TRUE(document->open(old).ok());
    EXPECT_EQ(document->recording().dayOrigin(), makePlainTime(2012, 12, 1));
    ASSERT_TRUE(document->startAutosave());
    document->finishAutosave();
    EXPECT_EQ(readFile(old), ">14.12.2012 10:20:30\r\n1;10:20:31;21,5;108,4;21,6;108,4\r\n");
    EXPECT_EQ(document->saveFileName().parent_path(), data());
}

// A document that ends without discarding its journal (a killed program) leaves it for the
// next start: recovered, it is recovered and modified, offers the earlier name and goes on in
// the same journal when recording goes on.
TEST_F(RecordingDocumentTest, RecoveryContinuesTheJournalOfADeadRecording)
{
    const fs::path saved = data() / "first.qev";
    std::string text;
    fs::path journal;
    {
        auto dead = makeDocument();
        record(*dead, 5);
        ASSERT_TRUE(dead->save(saved).ok);
        clock_.advance(1);
        dead->recordSample(example);
        text = dead->recording().lines().text();
        journal = dead->journal()->path();
    }  // the process dies: the journal stays
    auto orphans = core::findOrphanJournals(data());
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0]->samples(), 6u);

    auto document = makeDocument();
    ASSERT_TRUE(document->recover(std::move(orphans[0])).ok());
    EXPECT_EQ(document->recording().lines().text(), text);
    EXPECT_TRUE(document->recovered());
    EXPECT_TRUE(document->modified());
    EXPECT_EQ(document->recoveredFileName(), saved);
    EXPECT_TRUE(document->saveFileName().empty());
    ASSERT_TRUE(document->journal()) << "continued, not copied";
    EXPECT_EQ(document->journal()->path(), journal);
    EXPECT_TRUE(document->journalHoldsEverything());

    document->setLive(true);
    document->beginSegment();
    document->addSegmentHeader("QEV00417");
    clock_.advance(1);
    document->recordSample(example);
    EXPECT_EQ(readFile(journal), document->recording().lines().text());
    EXPECT_EQ(journals(recovery()).size(), 1u);
    EXPECT_EQ(document->recording().lines().line(8).substr(0, 11), "1;00:00:07;")
        << "the new segment goes on after the recovered samples";
}

// qevctl's recording is its own file: a journal at the chosen name, never replacing a file,
// never removed; a full disk stops it and says so once.
TEST_F(RecordingDocumentTest, ARecordingThatIsItsOwnFile)
{
    const fs::path file = data() / "night.qev";
    {
        auto document = makeDocument();
        document->setJournalFolder({});
        Heard heard;
        document->addObserver(heard);
        document->setLive(true);
        document->addSegmentHeader("QEV00417");
        std::string error;
        ASSERT_TRUE(document->journalTo(file, &error)) << error;
        for (int i = 0; i < 3; ++i) {
            clock_.advance(1);
            document->recordSample(example);
        }
        EXPECT_EQ(readFile(file), document->recording().lines().text());
        document->discardJournal();
        EXPECT_TRUE(fs::exists(file)) << "the recording's file is never removed";
        EXPECT_FALSE(document->journalTo(file, &error)) << "nor replaced";
        EXPECT_FALSE(fs::exists(recovery()));

        fs::remove(file);
        ASSERT_TRUE(document->journalTo(file, &error)) << error;
        {
            const FileSizeLimit fullDisk(4096);
            QEV_REQUIRE_FILE_SIZE_LIMIT(fullDisk);
            for (int i = 0; i < 200 && heard.journalFailure.empty(); ++i) {
                clock_.advance(1);
                document->recordSample(example);
            }
        }
        EXPECT_FALSE(heard.journalFailure.empty());
        EXPECT_TRUE(document->journalStopped());
    }
    EXPECT_TRUE(fs::exists(file));
}

// What a signal keeps: nothing when the journal holds it all (offered at the next start), a new
// autosave file when nothing else holds it, nothing when nothing is unsaved.
TEST_F(RecordingDocumentTest, KeepAsNewFileOnlyWhatNothingElseHolds)
{
    auto document = makeDocument();
    record(*document, 2);
    EXPECT_FALSE(document->keepAsNewFile()) << "the journal holds it";
    document->setJournalFolder({});
    document->clear();
    EXPECT_FALSE(document->keepAsNewFile()) << "nothing unsaved";
    record(*document, 2);
    const auto kept = document->keepAsNewFile();
    ASSERT_TRUE(kept && kept->ok);
    EXPECT_EQ(kept->path.parent_path(), data());
    EXPECT_EQ(readFile(kept->path), document->recording().lines().text());
}

// Nothing in a document is global: two record side by side, each into its own journal, and an
// observer outlives its document or the other way round.
TEST_F(RecordingDocumentTest, TwoDocumentsSideBySide)
{
    auto first = makeDocument();
    auto second = makeDocument();
    record(*first, 3);
    record(*second, 5);
    ASSERT_TRUE(first->journal() && second->journal());
    EXPECT_NE(first->journal()->path(), second->journal()->path());
    EXPECT_EQ(readFile(first->journal()->path()), first->recording().lines().text());
    EXPECT_EQ(readFile(second->journal()->path()), second->recording().lines().text());
    EXPECT_EQ(first->recording().samples().size(), 3u);

    auto heard = std::make_unique<Heard>();
    first->addObserver(*heard);
    second->addObserver(*heard);  // moves over
    clock_.advance(1);
    first->recordSample(example);
    EXPECT_TRUE(heard->events.empty());
    second.reset();  // the observer outlives it
    heard.reset();   // and one goes before its document
    clock_.advance(1);
    EXPECT_TRUE(first->recordSample(example));
}

}  // namespace
