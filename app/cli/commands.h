// qevctl's subcommands. Each returns the process's exit code (device.h) and reports its errors
// through output.h. Option values arrive as typed and are checked here, by core's rules
// (core/validation.h), before any thermometer is asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/validation.h"

namespace cli {

struct GlobalOptions
{
    std::string device;  // -d SERIAL; empty: the only thermometer
    bool json = false;
};

// Set by SIGINT (and SIGTERM and SIGHUP): a running measurement ends after its current line,
// a recording after its current sample.
bool stopRequested();
void handleStopSignals();
// What the signal handlers do, for a caller of its own (a test); `stop` false takes it back.
void requestStop(bool stop = true);

int listCommand(const GlobalOptions& global);

enum class MeasureFormat { Csv, Qev, Json };
struct MeasureCommandOptions
{
    core::MeasureOptionTexts run;  // count and interval (duration is not used)
    MeasureFormat format = MeasureFormat::Csv;
};
int measureCommand(const GlobalOptions& global, const MeasureCommandOptions& options);

// How often record tries a measurement that failed, and how long it waits between the tries;
// how often it looks for an unplugged thermometer.
inline constexpr int recordRetries = 3;
inline constexpr double recordRetryPause = 0.5;   // seconds
inline constexpr double recordReplugPoll = 0.25;  // seconds

struct RecordOptions
{
    std::string output;
    core::MeasureOptionTexts run;  // interval and duration (count is not used)
};
int recordCommand(const GlobalOptions& global, const RecordOptions& options);

// settings get [KEY...] | set KEY=VALUE...; filter get [KEY...] | set KEY=VALUE...
int settingsCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& args,
                    bool dryRun);
int filterCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& args,
                  bool dryRun);
// factors get CH; factors set CH R0 A B C
int factorsCommand(const GlobalOptions& global, const std::string& channel,
                   const std::vector<std::string>& factors, bool dryRun);
// rref get | reset | point N OHMS
int rrefCommand(const GlobalOptions& global, const std::string& action, const std::string& point,
                const std::string& ohms, bool dryRun);

struct FitOptions
{
    std::string file;
    bool resistance = false;
    std::string oldFactors;  // "R0,A,B,C"
};
int fitCommand(const GlobalOptions& global, const FitOptions& options);

struct LogReadOptions
{
    std::string output;  // empty: stdout
    std::string qev;     // a .qev file of the log, when not empty
    // Empty: the thermometer's own logging period (10 s when it gives none).
    std::string step;
};
int logReadCommand(const GlobalOptions& global, const LogReadOptions& options);
int logClearCommand(const GlobalOptions& global);

// script info | start | stop | send LINE | read -o FILE | write FILE | verify FILE | erase
int scriptCommand(const GlobalOptions& global, const std::string& action,
                  const std::string& argument);

int consoleCommand(const GlobalOptions& global);

}  // namespace cli
