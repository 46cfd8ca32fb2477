// qevctl's subcommands. Each returns the process's exit code (device.h) and writes errors to
// stderr.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

struct GlobalOptions
{
    std::string device;  // -d SERIAL; empty: the only thermometer
    bool json = false;
};

// Set by SIGINT (and, for record, SIGTERM and SIGHUP): a running measurement ends after its
// current line.
bool stopRequested();
void handleStopSignals();

int listCommand(const GlobalOptions& global);

enum class MeasureFormat { Csv, Qev, Json };
struct MeasureOptions
{
    long long count = 0;  // 0: until stopped
    double interval = 1;  // seconds between the starts of two measurements
    MeasureFormat format = MeasureFormat::Csv;
};
int measureCommand(const GlobalOptions& global, const MeasureOptions& options);

struct RecordOptions
{
    std::string output;
    double duration = 0;  // seconds; 0: until stopped
    double interval = 1;
};
int recordCommand(const GlobalOptions& global, const RecordOptions& options);

// settings get | set KEY=VALUE...; filter get | set KEY=VALUE...
int settingsCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& pairs,
                    bool dryRun);
int filterCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& pairs,
                  bool dryRun);
// factors get CH; factors set CH R0 A B C
int factorsCommand(const GlobalOptions& global, int channel,
                   const std::vector<std::string>& factors, bool dryRun);
// rref get | reset | point N OHMS
int rrefCommand(const GlobalOptions& global, const std::string& action, int point,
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
    std::string step = "10";
};
int logReadCommand(const GlobalOptions& global, const LogReadOptions& options);
int logClearCommand(const GlobalOptions& global);

// script info | start | stop | send LINE | read -o FILE | write FILE | verify FILE | erase
int scriptCommand(const GlobalOptions& global, const std::string& action,
                  const std::string& argument);

int consoleCommand(const GlobalOptions& global);

}  // namespace cli
