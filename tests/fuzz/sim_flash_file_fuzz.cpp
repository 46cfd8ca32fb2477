// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual thermometer's flash file (ThermometerOptions::flashFile) on arbitrary bytes:
// never crashes or hangs; the thermometer it gives answers every command once, in text; the
// file it writes gives a thermometer that writes the same file and answers alike; its log
// stays within its capacity.
//
// Input: byte 0 chooses the flash geometry and the log capacity; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/thermometer.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Every command that reads what the flash holds, and a few that work on it.
constexpr const char* reads[] = {
    "tr",           "get_tcoef 1",      "get_tcoef 2",
    "get_fparam 1", "get_fparam 2",     "time sample",
    "time log",     "time shutdown",    "tunit",
    "decimal",      "script autostart", "filter",
    "get_rcoef",    "log count",        "log range 1 1000",
    "script info",  "script data 0 16", "script pcount",
    "script psize",
};
constexpr const char* changes[] = {
    "script start",     "script pass x", "script stop", "script pbegin", "script pdata 1 2 3",
    "script pstore 0",  "script pfix 3", "rclb 0 100",  "rclb 1 138.5",  "tr",
    "log range 1 1000",
};

// The answers, each a line of printable text.
std::vector<std::string> run(sim::Thermometer& device, const auto& commands)
{
    std::vector<std::string> all;
    for (const char* command : commands) {
        const auto answers = device.execute(command);
        if (answers.empty() || answers.size() > 2) std::abort();
        for (const auto& answer : answers) {
            if (!answer.ends_with("\r\n")) std::abort();
            for (std::size_t i = 0; i + 2 < answer.size(); ++i) {
                const auto c = static_cast<unsigned char>(answer[i]);
                if ((c < 0x20 && c != '\r' && c != '\n') || c >= 0x7f) std::abort();
            }
            all.push_back(answer);
        }
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // Made once per process, in memory where it can be: an input costs no disk writes.
    static const TempDir folder(memoryFolder());
    auto clock = sim::ManualClock::create();
    sim::ThermometerOptions options;
    options.clock = clock->source();
    options.pageCount = data[0] & 1 ? 8 : 2;
    options.pageSize = data[0] & 2 ? 256 : 16;
    options.logCapacity = 1 + (data[0] >> 2);
    options.flashFile = (folder.path() / "fuzz.flash").string();
    writeFile(options.flashFile, {reinterpret_cast<const char*>(data) + 1, size - 1});

    // Loaded, then written back by a command that changes nothing.
    sim::Thermometer first(options);
    const auto firstAnswers = run(first, reads);
    const std::string saved = readFile(options.flashFile);

    // The written file is the same thermometer.
    options.flashFile = (folder.path() / "again.flash").string();
    writeFile(options.flashFile, saved);
    sim::Thermometer second(options);
    if (run(second, reads) != firstAnswers || readFile(options.flashFile) != saved) std::abort();

    // The stored script, as a test reads it: within the flash.
    if (first.script().size() > options.pageCount * options.pageSize) std::abort();

    // What it holds survives work on it and time passing.
    run(first, changes);
    clock->advance(3600);
    run(first, reads);
    if (first.log().size() > options.logCapacity) std::abort();
    if (first.script().size() > options.pageCount * options.pageSize) std::abort();
    return 0;
}
