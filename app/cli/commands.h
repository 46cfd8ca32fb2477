// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl's subcommands. Each returns the process's exit code (device.h) and reports its errors
// through output.h. Option values arrive as typed and are checked here, by core's rules
// (core/device/validation.h), before any thermometer is asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "broker.h"
#include "core/base/plain_time.h"
#include "core/device/validation.h"

namespace cli {

struct GlobalOptions
{
    std::string device;                // -d SERIAL; empty: the only thermometer
    std::vector<std::string> devices;  // every -d given (record and measure take several)
    bool json = false;
};

// Set by SIGINT (and SIGTERM and SIGHUP): a running measurement ends after its current line,
// a recording after its current sample.
bool stopRequested();
void handleStopSignals();
// What the signal handlers do, for a caller of its own (a test); `stop` false takes it back.
void requestStop(bool stop = true);

int listCommand(const GlobalOptions& global);

enum class MeasureFormat { Csv, Qev, Json, Influx };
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
    std::string output;               // a file, "-", or a folder (ending in "/", or one that is);
                                      // empty: no file (publish)
    core::MeasureOptionTexts run;     // interval and duration (count is not used)
    bool all = false;                 // --all: every thermometer, those plugged in later too
    std::string rotate;               // --rotate daily|SIZE; empty: never
    std::vector<std::string> alarms;  // --alarm SPEC (core::applyAlarmSpec)
    std::string hook;                 // --hook PROGRAM
    BrokerOptions broker;             // --mqtt URL and how to reach it
};
int recordCommand(const GlobalOptions& global, const RecordOptions& options);
// publish --mqtt URL: record without a file, every sample to the broker (the recording is
// kept in memory while the run lasts).
int publishCommand(const GlobalOptions& global, const RecordOptions& options);
// The clock whose wall-clock time record's headers, names, rotation and alarms read (the
// system's; a test names another that moves as it does, to see midnight pass). Null: the
// system's.
void setRecordClock(const core::Clock* clock);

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
    // What a lab adds; empty or false: as the file (and the .clbx beside a .clb) says.
    std::string standard;      // --standard ID: lines are "R_ref;R_uut"
    std::string uncertainty;   // --uncertainty U: K, every point
    std::string its90;         // --its90 LOW..HIGH: the subrange by its limits, °C
    std::string rtpw;          // --rtpw OHMS
    std::string table;         // --table STEP: the R-T table, °C
    std::string report;        // --report FILE.pdf
    bool weighted = false;     // --weighted
    bool r0ab = false;         // --r0ab: R0, A, B alone
    std::string iec;           // --iec CLASS
    bool film = false;         // --film: a film element for the class's range
    std::string certificate;   // --certificate FILE: the report's texts (a .clbx)
    std::string language;      // --language en|ru: the report's
    std::string registerFile;  // --register FILE: the register of standards
    std::string dataFolder;    // --data-folder DIR: the register, history and qev.ini
};
int fitCommand(const GlobalOptions& global, const FitOptions& options);

// standard list | show ID | add ID ... | remove ID: the register of reference standards.
struct StandardOptions
{
    std::string action;
    std::string id;
    std::string registerFile;  // empty: standards.ini in the data folder
    std::string dataFolder;    // --data-folder DIR
    bool replace = false;      // add: replace a standard with the same ID
    std::string type;
    std::string cvd;                     // "R0,A,B,C"
    std::string rtpw;                    // ITS-90
    std::vector<std::string> subranges;  // "N=a,b,..."
    std::string certificate, issuer, traceability, calibrated, due;
    std::string expanded;  // U, K
    std::string coverage;  // k
    std::string range;     // "LOW..HIGH"
};
int standardCommand(const GlobalOptions& global, const StandardOptions& options);

// its90 reference T90 | its90 temperature --rtpw OHMS --range LOW..HIGH --coefficients a,b OHMS
struct Its90Options
{
    std::string action;
    std::string value;  // T90 (°C) or the resistance (ohms)
    std::string rtpw;
    std::string range;
    std::string coefficients;
};
int its90Command(const GlobalOptions& global, const Its90Options& options);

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
