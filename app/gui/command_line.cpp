// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The options of every Qt program that the QApplication takes out of the arguments later
// (QGuiApplication's and QApplication's, X11's among them): known here, so that they are no
// "unknown option", and hidden from the usage, which names them in a line.
void addQtOptions(QCommandLineParser& parser)
{
    static const char* const valued[] = {
        "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
        "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
        "style",       "stylesheet",         "qmljsdebugger", "dialogs", "fontengine",
    };
    static const char* const flags[] = {"reverse", "widgetcount"};
    for (const char* name : valued) {
        QCommandLineOption option(QString::fromLatin1(name), {}, QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's options have one dash and a whole word: -platform offscreen, -style=fusion.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Records and configures qev USB resistance thermometers.\n"
                       "The standard options of Qt programs (-platform, -style, ...) are "
                       "accepted too."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Use simulated thermometers: one, or one per serial number in the "
                       "comma-separated SERIALS (--simulate=QEV00417,QEV00532)."),
        QStringLiteral("SERIALS"));
    const QCommandLineOption record(
        QStringLiteral("record"),
        QStringLiteral("Start recording as soon as a thermometer is selected, unattended: a "
                       "recording the last run left is recovered without a question, and "
                       "problems go to the status bar and the output instead of message boxes."));
    const QCommandLineOption remote(
        QStringLiteral("remote"),
        QStringLiteral("Show the thermometer another program publishes at the MQTT broker's "
                       "URL (mqtt://HOST[:PORT]/PREFIX/SERIAL, or mqtts:// for TLS) live and "
                       "read-only, from its status onward; the recording can be saved."),
        QStringLiteral("URL"));
    const QCommandLineOption recordAll(
        QStringLiteral("record-all"),
        QStringLiteral("Record every connected thermometer at once (Record all), each into a "
                       "file of its own in the data folder's recordings folder, and those "
                       "plugged in later too; unattended, as --record."));
    parser.addOption(simulate);
    parser.addOption(record);
    parser.addOption(recordAll);
    parser.addOption(remote);
    addQtOptions(parser);
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("A .qev data file (or a previous version's .csv file) to open, and a "
                       ".clb calibration file to open in the factor calculator."),
        QStringLiteral("[FILE.qev] [FILE.clb]"));

    // --simulate takes its value only after "=": alone it stands for the default thermometer,
    // and never takes the next argument.
    QStringList given = arguments;
    for (qsizetype i = 1; i < given.size(); ++i)
        if (given[i] == QLatin1String("--simulate") || given[i] == QLatin1String("-simulate"))
            given[i] = QStringLiteral("--simulate=");

    CommandLine line;
    const auto fail = [&](const QString& what) {
        line.action = CommandLine::Action::Error;
        line.text = QCoreApplication::applicationName() + QStringLiteral(": ") + what +
                    QLatin1Char('\n') + parser.helpText();
        return line;
    };
    if (!parser.parse(given)) return fail(parser.errorText());
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        line.text = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        line.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                    QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return line;
    }
    for (const QString& file : parser.positionalArguments()) {
        const QFileInfo info(file);
        QString& target = info.suffix().compare(QLatin1String("clb"), Qt::CaseInsensitive) == 0
                              ? line.start.calibrationFile
                              : line.start.file;
        if (!target.isEmpty())
            return fail(
                QStringLiteral("only one file of each kind can be opened: one data "
                               "file, one calibration file."));
        target = info.absoluteFilePath();
    }
    line.start.record = parser.isSet(record);
    line.start.recordAll = parser.isSet(recordAll);
    line.start.remote = parser.value(remote);
    if ((line.start.record || line.start.recordAll) && !line.start.remote.isEmpty())
        return fail(
            QStringLiteral("--record and --remote cannot go together: a remote "
                           "thermometer is recorded where it is connected."));
    if (parser.isSet(simulate)) line.simulate = parser.value(simulate);
    return line;
}
