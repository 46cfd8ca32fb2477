// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl: the thermometer from the command line, on the window's session and core code.
// `qevctl --help` lists the commands; the man page (packaging/qevctl.1) documents them and
// the exit codes (device.h).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "device.h"
#include "output.h"
#include "system.h"

namespace {

// --simulate[=SERIALS] as the window takes it: the library's simulated bus (QEV_BACKEND=sim)
// with the thermometers SERIALS lists (QEV_SIM_DEVICES), one without a list.
void selectSimulation(const std::string& serials)
{
    cli::system::setEnvironment("QEV_BACKEND", "sim");
    if (!serials.empty()) cli::system::setEnvironment("QEV_SIM_DEVICES", serials);
}

// The broker's options of record and publish (--mqtt is required by publish).
void addBrokerOptions(CLI::App& command, cli::BrokerOptions& broker, bool required)
{
    auto* url = command
                    .add_option("--mqtt", broker.url,
                                "publish every sample to the MQTT broker at URL: "
                                "mqtt://HOST[:PORT]/PREFIX, mqtts:// for TLS (topics "
                                "PREFIX/SERIAL/sample and PREFIX/SERIAL/status)")
                    ->type_name("URL");
    if (required) url->required();
    command
        .add_option("--mqtt-client-id", broker.clientId,
                    "the client ID's stem (SERIAL is added; default qev-HOSTNAME)")
        ->type_name("ID")
        ->needs(url);
    command.add_option("--mqtt-user", broker.user, "the user name at the broker")
        ->type_name("NAME")
        ->needs(url);
    command
        .add_option("--mqtt-password-file", broker.passwordFile,
                    std::string("the password, the first line of FILE (mode 0600; else from ") +
                        cli::passwordVariable + ")")
        ->type_name("FILE")
        ->needs(url);
    command.add_option("--mqtt-ca", broker.caFile, "TLS: the CA certificates to trust (PEM)")
        ->type_name("FILE")
        ->needs(url);
    command.add_option("--mqtt-cert", broker.certFile, "TLS: a client certificate (PEM)")
        ->type_name("FILE")
        ->needs(url);
    command.add_option("--mqtt-key", broker.keyFile, "TLS: the client certificate's key (PEM)")
        ->type_name("FILE")
        ->needs(url);
}

// --json anywhere on the line: even an error of the command line itself is then a JSON object.
bool jsonAsked(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--json") == 0) return true;
    return false;
}

// What record does when a measurement fails or the thermometer goes, for its --help.
std::string recordFooter()
{
    char pause[16];
    std::snprintf(pause, sizeof pause, "%g", cli::recordRetryPause);
    return "A measurement that fails is tried up to " + std::to_string(cli::recordRetries) +
           " more times, " + pause +
           " s apart; when all tries fail, the sample is left out and recording goes on. When "
           "the thermometer is unplugged, record waits for the same serial number to come back "
           "and goes on in the same file behind a new segment header. Several thermometers (-d "
           "A -d B, --all) are measured on one tick, so that their files carry the same times; "
           "each alarm is logged beside its file (NAME.alarms) and handed to the hook. Each such "
           "event goes to standard error with its time (in the systemd journal with its "
           "priority). Under systemd (Type=notify) record tells the service manager when it is "
           "ready and pings its watchdog. --duration, Ctrl+C, SIGTERM and SIGHUP end the "
           "recording after the current sample.";
}

}  // namespace

int main(int systemArgc, char* systemArgv[])
{
    cli::system::prepareStandardStreams();
    // The command line as UTF-8 text, file names included.
    std::vector<std::string> arguments = cli::system::arguments(systemArgc, systemArgv);
    std::vector<char*> argumentPointers;
    for (auto& argument : arguments) argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    char** argv = argumentPointers.data();

    using namespace cli;
    CLI::App app{"qevctl: the qev thermometer from the command line", "qevctl"};
    app.set_version_flag("--version", QEV_VERSION);
    app.require_subcommand(1);
    app.fallthrough();

    GlobalOptions global;
    std::vector<std::string> simulate;
    auto* simulateOption =
        app.add_option("--simulate", simulate,
                       "use simulated thermometers (comma-separated serial numbers; one "
                       "thermometer when none are given)")
            ->expected(0, 1)
            ->type_name("SERIALS");
    app.add_option("-d,--device", global.devices,
                   "the thermometer's serial number (record and measure: once per thermometer)")
        ->type_name("SERIAL");
    app.add_flag("--json", global.json,
                 "machine-readable output; errors and events as JSON objects on stderr");

    auto* list = app.add_subcommand("list", "the connected thermometers");

    // Numbers are taken as typed and checked by the window's rules (core/device/validation.h), so a
    // bad one is named with what it allows.
    MeasureCommandOptions measure;
    std::string format = "csv";
    auto* measureCommandLine = app.add_subcommand(
        "measure", "measured values as lines: time, elapsed seconds, serial, T1, R1, T2, R2");
    measureCommandLine->add_option("-n,--count", measure.run.count, "lines (0: until Ctrl+C)")
        ->type_name("COUNT");
    measureCommandLine
        ->add_option("-i,--interval", measure.run.interval, "seconds between lines (0 to 86400)")
        ->type_name("SECONDS");
    measureCommandLine
        ->add_option("--format", format,
                     "csv (the default), qev, json or influx (InfluxDB line protocol)")
        ->check(CLI::IsMember({"qev", "csv", "json", "influx"}));

    RecordOptions record;
    auto* recordCommandLine = app.add_subcommand("record", "record a .qev file");
    recordCommandLine
        ->add_option("-o,--output", record.output,
                     "the new .qev file (never replaces one); - for standard output, a FIFO or a "
                     "character device is written in place; a folder (DIR/) gets a file per "
                     "thermometer, SERIAL-yyyymmdd-hhnnss.qev")
        ->required()
        ->type_name("FILE|DIR/");
    recordCommandLine->add_flag(
        "--all", record.all,
        "every thermometer connected, and each one plugged in later (also -d all); needs -o DIR/");
    recordCommandLine
        ->add_option("--rotate", record.rotate,
                     "a new file at midnight (daily) or once the file holds SIZE bytes (k, M, G)")
        ->type_name("daily|SIZE");
    recordCommandLine
        ->add_option("--alarm", record.alarms,
                     "an alarm rule, once per rule: CH:low=X, CH:high=X, CH:band=LOW..HIGH, "
                     "CH:drift=X (per minute), CH:stale=S (no value for S seconds), CH:off "
                     "(CH: T1, R1, T2, R2); device-lost, stopped, write-failure =on|off")
        ->type_name("SPEC");
    recordCommandLine
        ->add_option("--hook", record.hook,
                     "a program run for every alarm, the event in its environment (QEV_EVENT, "
                     "QEV_RULE, QEV_SERIAL, QEV_CHANNEL, QEV_VALUE, QEV_MESSAGE, ...)")
        ->type_name("PROGRAM");
    recordCommandLine
        ->add_option("--duration", record.run.duration, "seconds (0, the default: until Ctrl+C)")
        ->type_name("SECONDS");
    recordCommandLine
        ->add_option("-i,--interval", record.run.interval, "seconds between samples (0 to 86400)")
        ->type_name("SECONDS");
    recordCommandLine->footer(recordFooter());
    addBrokerOptions(*recordCommandLine, record.broker, false);

    auto* publishCommandLine =
        app.add_subcommand("publish", "publish every sample to an MQTT broker, without a file");
    publishCommandLine
        ->add_option("--duration", record.run.duration, "seconds (0, the default: until Ctrl+C)")
        ->type_name("SECONDS");
    publishCommandLine
        ->add_option("-i,--interval", record.run.interval, "seconds between samples (0 to 86400)")
        ->type_name("SECONDS");
    publishCommandLine->add_flag(
        "--all", record.all,
        "every thermometer connected, and each one plugged in later (also -d all)");
    addBrokerOptions(*publishCommandLine, record.broker, true);
    publishCommandLine->footer(recordFooter());

    bool dryRun = false;
    std::vector<std::string> pairs;
    // settings and filter: get [KEY...], or set KEY=VALUE...
    const auto addGetSet = [&](const char* name, const char* description) {
        auto* command = app.add_subcommand(name, description);
        command->require_subcommand(1);
        auto* get = command->add_subcommand("get", "show the values, or those of the KEYs given");
        get->add_option("keys", pairs, "KEY")->type_name("KEY");
        auto* set = command->add_subcommand(
            "set", "change values (the others keep what the thermometer has)");
        set->add_option("pairs", pairs, "KEY=VALUE")->required();
        set->add_flag("--dry-run", dryRun, "print the lines it would send");
        return std::pair{get, set};
    };
    const auto [settingsGet, settingsSet] =
        addGetSet("settings",
                  "the device's general settings: sample_time and log_time (seconds, 1 to 3600), "
                  "shutdown_time (minutes, 0 to 64800), unit (C or F), decimals (1 to 3), "
                  "script_autostart and filter (0 or 1)");
    const auto [filterGet, filterSet] = addGetSet(
        "filter",
        "the channels' input filters: length1, length2 (1 to 100), threshold1, threshold2 "
        "(not below 0; a decimal comma is taken)");

    std::string channel;
    std::vector<std::string> factors;
    auto* factorsCommandLine =
        app.add_subcommand("factors", "a channel's Callendar-van Dusen factors");
    factorsCommandLine->require_subcommand(1);
    auto* factorsGet = factorsCommandLine->add_subcommand("get", "show a channel's factors");
    factorsGet->add_option("channel", channel, "1 or 2")->required();
    auto* factorsSet = factorsCommandLine->add_subcommand(
        "set", "write a channel's factors (numbers; a decimal comma is taken)");
    factorsSet->add_option("channel", channel, "1 or 2")->required();
    factorsSet->add_option("factors", factors, "R0 A B C")->required()->expected(4);
    factorsSet->add_flag("--dry-run", dryRun, "print the line it would send");

    std::string point;
    std::string ohms;
    auto* rref = app.add_subcommand("rref", "the reference resistor's correction");
    rref->require_subcommand(1);
    auto* rrefGet = rref->add_subcommand("get", "show the correction (k and b)");
    auto* rrefReset = rref->add_subcommand("reset", "back to k = 1, b = 0");
    rrefReset->add_flag("--dry-run", dryRun, "print the line it would send");
    auto* rrefPoint = rref->add_subcommand("point", "correct at reference point N");
    rrefPoint->add_option("point", point, "1 or 2")->required();
    rrefPoint->add_option("ohms", ohms, "the known resistance on channel 1")->required();
    rrefPoint->add_flag("--dry-run", dryRun, "print the line it would send");

    FitOptions fit;
    auto* fitCommandLine = app.add_subcommand("fit", "fit Callendar-van Dusen factors");
    fitCommandLine->add_option("file", fit.file, "FILE.clb or POINTS.csv")->required();
    fitCommandLine->add_flag("--resistance", fit.resistance, "the readings are resistances");
    fitCommandLine->add_option("--old", fit.oldFactors, "R0,A,B,C the readings were taken with");
    fitCommandLine->add_option("--standard", fit.standard,
                               "the reference standard: lines are R_ref;R_uut");
    fitCommandLine->add_option("--uncertainty", fit.uncertainty,
                               "every point's standard uncertainty, K");
    fitCommandLine->add_option("--its90", fit.its90,
                               "fit the ITS-90 subrange LOW..HIGH (°C) of an SPRT");
    fitCommandLine->add_option("--rtpw", fit.rtpw, "R(TPW) of the SPRT, ohms");
    fitCommandLine->add_option("--table", fit.table, "the R-T table at STEP °C")->type_name("STEP");
    fitCommandLine->add_option("--report", fit.report, "write the report")->type_name("FILE.pdf");
    fitCommandLine->add_flag("--weighted", fit.weighted,
                             "the fit weighted by the points' uncertainties");
    fitCommandLine->add_flag("--r0ab", fit.r0ab, "R0, A, B alone (points at or above 0 °C)");
    fitCommandLine->add_option("--iec", fit.iec, "check IEC 60751 class AA, A, B or C");
    fitCommandLine->add_flag("--film", fit.film, "a film element for the class's range");
    fitCommandLine->add_option("--certificate", fit.certificate,
                               "the report's texts (a .clbx file)");
    fitCommandLine->add_option("--language", fit.language, "the report's language")
        ->check(CLI::IsMember({"en", "ru"}));
    fitCommandLine->add_option("--register", fit.registerFile, "the register of standards")
        ->type_name("FILE");
    fitCommandLine
        ->add_option("--data-folder", fit.dataFolder,
                     "the folder of the register, the history and qev.ini")
        ->type_name("DIR");

    StandardOptions standard;
    auto* standardCommandLine =
        app.add_subcommand("standard", "the register of reference standards");
    standardCommandLine->require_subcommand(1);
    standardCommandLine
        ->add_option("--register", standard.registerFile,
                     "the register (default: standards.ini in the data folder)")
        ->type_name("FILE");
    standardCommandLine
        ->add_option("--data-folder", standard.dataFolder, "the folder of the register")
        ->type_name("DIR");
    auto* standardList = standardCommandLine->add_subcommand("list", "the registered standards");
    auto* standardShow = standardCommandLine->add_subcommand("show", "one standard");
    standardShow->add_option("id", standard.id)->required();
    auto* standardRemove = standardCommandLine->add_subcommand("remove", "remove a standard");
    standardRemove->add_option("id", standard.id)->required();
    auto* standardAdd = standardCommandLine->add_subcommand("add", "register a standard");
    standardAdd->add_option("id", standard.id)->required();
    standardAdd->add_option("--type", standard.type, "what it is");
    standardAdd->add_option("--cvd", standard.cvd, "its certificate's R0,A,B,C");
    standardAdd->add_option("--rtpw", standard.rtpw, "an SPRT's R(TPW), ohms");
    standardAdd->add_option("--subrange", standard.subranges,
                            "an SPRT's subrange N and coefficients: N=a,b,...");
    standardAdd->add_option("--certificate", standard.certificate, "the certificate's number");
    standardAdd->add_option("--issuer", standard.issuer, "who calibrated it");
    standardAdd->add_option("--traceability", standard.traceability, "the traceability statement");
    standardAdd->add_option("--calibrated", standard.calibrated, "calibrated on yyyy-mm-dd");
    standardAdd->add_option("--due", standard.due, "due for calibration on yyyy-mm-dd");
    standardAdd->add_option("--u", standard.expanded, "the certificate's expanded uncertainty, K");
    standardAdd->add_option("--k", standard.coverage, "its coverage factor (2)");
    standardAdd->add_option("--range", standard.range, "the certificate's range LOW..HIGH, °C");
    standardAdd->add_flag("--replace", standard.replace, "replace a standard with this ID");

    Its90Options its90;
    auto* its90CommandLine = app.add_subcommand("its90", "ITS-90 for SPRTs");
    its90CommandLine->require_subcommand(1);
    auto* its90Reference = its90CommandLine->add_subcommand("reference", "W_r(T90)");
    its90Reference->add_option("t90", its90.value, "t90, °C")->required();
    auto* its90Temperature =
        its90CommandLine->add_subcommand("temperature", "t90 of an SPRT's resistance");
    its90Temperature->add_option("ohms", its90.value, "the resistance, ohms")->required();
    its90Temperature->add_option("--rtpw", its90.rtpw, "R(TPW), ohms")->required();
    its90Temperature->add_option("--range", its90.range, "the subrange's limits LOW..HIGH, °C")
        ->required();
    its90Temperature->add_option("--coefficients", its90.coefficients, "a,b,...")->required();

    LogReadOptions logRead;
    auto* log = app.add_subcommand("log", "the device's log");
    log->require_subcommand(1);
    auto* logReadCommandLine =
        log->add_subcommand("read", "read the log (its text to standard output unless -o)");
    logReadCommandLine
        ->add_option("-o,--output", logRead.output,
                     "write the text to FILE (- for standard output)")
        ->type_name("FILE");
    auto* qevOption = logReadCommandLine
                          ->add_option("--qev", logRead.qev,
                                       "also write it as a .qev file (- for standard output)")
                          ->type_name("FILE.qev");
    logReadCommandLine
        ->add_option(
            "--step", logRead.step,
            "seconds between records (1 to 3600; default: the thermometer's logging period)")
        ->type_name("S")
        ->needs(qevOption);
    auto* logClear = log->add_subcommand("clear", "erase the log");

    std::string scriptArgument;
    auto* script = app.add_subcommand("script", "the device's compiled script");
    script->require_subcommand(1);
    std::vector<CLI::App*> scriptActions;
    for (const auto& [action, description] :
         std::initializer_list<std::pair<const char*, const char*>>{
             {"info", "show its size, whether it runs and its error code"},
             {"start", "start the script"},
             {"stop", "stop the script"},
             {"erase", "remove the script from the device"}})
        scriptActions.push_back(script->add_subcommand(action, description));
    auto* scriptSend =
        script->add_subcommand("send", "pass a line to the running script, show its reply");
    scriptSend->add_option("line", scriptArgument, "one line (no line break)")->required();
    auto* scriptRead = script->add_subcommand("read", "read the script into a file");
    scriptRead->add_option("-o,--output", scriptArgument, "FILE (- for standard output)")
        ->required()
        ->type_name("FILE");
    auto* scriptWrite = script->add_subcommand("write", "write a script file to the device");
    scriptWrite->add_option("file", scriptArgument, "FILE.amx")->required();
    auto* scriptVerify = script->add_subcommand("verify", "compare the device's script with FILE");
    scriptVerify->add_option("file", scriptArgument, "FILE.amx")->required();
    for (auto* action : {scriptSend, scriptRead, scriptWrite, scriptVerify})
        scriptActions.push_back(action);

    auto* console = app.add_subcommand("console", "raw lines from stdin, answers to stdout");

    setJsonOutput(jsonAsked(argc, argv));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version are "errors" that succeed.
        if (error.get_exit_code() == 0 || !jsonOutput()) {
            const int code = app.exit(error);
            return code == 0 ? ExitOk : ExitUsage;
        }
        return reportError(ExitUsage, error.what());
    }

    global.device = global.devices.empty() ? std::string() : global.devices.front();
    if (global.devices.size() > 1 && !recordCommandLine->parsed() &&
        !publishCommandLine->parsed() && !measureCommandLine->parsed())
        return reportError(ExitUsage, "this command uses one thermometer: give -d once", "device");

    // Parsing errors never need the device: fit, standard and its90 run without the library.
    if (fitCommandLine->parsed()) return finishOutput(fitCommand(global, fit));
    for (auto* action : {standardList, standardShow, standardAdd, standardRemove}) {
        if (action->parsed()) {
            standard.action = action->get_name();
            return finishOutput(standardCommand(global, standard));
        }
    }
    for (auto* action : {its90Reference, its90Temperature}) {
        if (action->parsed()) {
            its90.action = action->get_name();
            return finishOutput(its90Command(global, its90));
        }
    }
    if (factorsSet->parsed() && dryRun)
        return finishOutput(factorsCommand(global, channel, factors, true));

    if (simulateOption->count() > 0) selectSimulation(simulate.empty() ? "" : simulate.front());
    Library library;
    if (!library.initialized())
        return reportError(ExitNoDevice, "the device library could not start");
    handleStopSignals();

    const auto run = [&]() -> int {
        if (list->parsed()) return listCommand(global);
        if (measureCommandLine->parsed()) {
            measure.format = format == "qev"      ? MeasureFormat::Qev
                             : format == "json"   ? MeasureFormat::Json
                             : format == "influx" ? MeasureFormat::Influx
                                                  : MeasureFormat::Csv;
            return measureCommand(global, measure);
        }
        if (recordCommandLine->parsed()) return recordCommand(global, record);
        if (publishCommandLine->parsed()) return publishCommand(global, record);
        if (settingsGet->parsed() || settingsSet->parsed())
            return settingsCommand(global, settingsSet->parsed(), pairs, dryRun);
        if (filterGet->parsed() || filterSet->parsed())
            return filterCommand(global, filterSet->parsed(), pairs, dryRun);
        if (factorsGet->parsed()) return factorsCommand(global, channel, {}, false);
        if (factorsSet->parsed()) return factorsCommand(global, channel, factors, dryRun);
        if (rrefGet->parsed()) return rrefCommand(global, "get", {}, {}, false);
        if (rrefReset->parsed()) return rrefCommand(global, "reset", {}, {}, dryRun);
        if (rrefPoint->parsed()) return rrefCommand(global, "point", point, ohms, dryRun);
        if (logReadCommandLine->parsed()) return logReadCommand(global, logRead);
        if (logClear->parsed()) return logClearCommand(global);
        for (auto* action : scriptActions)
            if (action->parsed()) return scriptCommand(global, action->get_name(), scriptArgument);
        if (console->parsed()) return consoleCommand(global);
        return ExitUsage;
    };
    return finishOutput(run());
}
