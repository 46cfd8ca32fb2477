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
    std::string step = "10";
};
int logReadCommand(const GlobalOptions& global, const LogReadOptions& options);
int logClearCommand(const GlobalOptions& global);

// script info | start | stop | send LINE | read -o FILE | write FILE | verify FILE | erase
int scriptCommand(const GlobalOptions& global, const std::string& action,
                  const std::string& argument);

int consoleCommand(const GlobalOptions& global);

}  // namespace cli
