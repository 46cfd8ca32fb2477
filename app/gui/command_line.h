// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line, read with QCommandLineParser before any window exists: --help,
// --version and a wrong argument are answered without a display (main parses under a
// QCoreApplication and only then makes the QApplication).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// How the program was started.
struct StartOptions
{
    // --record: unattended; recording starts with the first thermometer selected, nothing
    // asks a question.
    bool record = false;
    // A data file to open (absolute), instead of offering the recovery journals.
    QString file;
    // A calibration file (.clb, absolute) to open in the calculator: a file manager opens
    // both kinds with the program.
    QString calibrationFile{};
    // --record-all: unattended too; every thermometer is recorded into a file of its own.
    bool recordAll = false;
    // --remote URL: a thermometer another program publishes, shown live and read-only.
    QString remote{};
};

struct CommandLine
{
    enum class Action {
        Run,      // start the program with `start`
        Help,     // print `text` (the usage) to stdout, exit 0
        Version,  // print `text` to stdout, exit 0
        Error,    // print `text` (what was wrong, then the usage) to stderr, exit 1
    };
    Action action = Action::Run;
    StartOptions start;
    // --simulate[=SERIALS]: the simulated bus, with these serial numbers (empty: the default
    // of the bus); nothing: the real thermometers.
    std::optional<QString> simulate;
    QString text;
};

// `arguments` as QCoreApplication::arguments() gives them (the program's name first). Qt's own
// options (-platform, -style, ...) are accepted and left to the QApplication.
CommandLine parseCommandLine(const QStringList& arguments);
