// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: read before any window exists, so that --help, --version and a
// wrong argument are answered without a display (the real program, run without one); Qt's own
// options are left to the QApplication.
#include <QDir>
#include <QProcess>
#include <QTest>

#include <optional>

#include "command_line.h"

namespace {

using Action = CommandLine::Action;

QString inHere(const QString& name)
{
    return QDir::current().absoluteFilePath(name);
}

}  // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("QevGraph"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QEV_VERSION));
    }
    void argumentsAreRead();
    void calibrationFilesGoToTheCalculator();
    void answeredWithoutADisplay();
};

void CommandLineTest::argumentsAreRead()
{
    const QString none;
    const struct
    {
        QStringList arguments;
        Action action;
        bool record;
        QString file;
        std::optional<QString> simulate;
        const char* text;  // what the help or error text holds
    } cases[] = {
        {{}, Action::Run, false, none, std::nullopt, ""},
        {{"--record", "run.qev"}, Action::Run, true, inHere("run.qev"), std::nullopt, ""},
        {{"/data/run.qev"}, Action::Run, false, "/data/run.qev", std::nullopt, ""},
        // --simulate alone never takes the next argument as its serial numbers.
        {{"--simulate", "--record"}, Action::Run, true, none, none, ""},
        {{"--simulate", "run.qev"}, Action::Run, false, inHere("run.qev"), none, ""},
        {{"--simulate=QEV00417,QEV00532"}, Action::Run, false, none, "QEV00417,QEV00532", ""},
        {{"-platform", "offscreen", "-style=fusion", "-reverse", "--simulate"},
         Action::Run,
         false,
         none,
         none,
         ""},
        {{"--help"}, Action::Help, false, none, std::nullopt, "--record"},
        {{"-h"}, Action::Help, false, none, std::nullopt, "--simulate <SERIALS>"},
        {{"--version"}, Action::Version, false, none, std::nullopt, "QevGraph " QEV_VERSION "\n"},
        {{"--bogus"}, Action::Error, false, none, std::nullopt, "Unknown option 'bogus'"},
        {{"a.qev", "b.qev"}, Action::Error, false, none, std::nullopt, "only one file"},
        {{"--record=yes"}, Action::Error, false, none, std::nullopt, "Unexpected value"},
        {{"--record", "--remote", "mqtt://broker/lab/QEV00417"},
         Action::Error,
         false,
         none,
         std::nullopt,
         "cannot go together"},
    };
    for (const auto& c : cases) {
        const QByteArray what = c.arguments.join(QLatin1Char(' ')).toUtf8();
        const CommandLine line =
            parseCommandLine(QStringList{QStringLiteral("QevGraph")} + c.arguments);
        QVERIFY2(line.action == c.action, what.constData());
        QVERIFY2(line.text.contains(QLatin1String(c.text)), qPrintable(line.text));
        if (c.action == Action::Error)
            QVERIFY2(line.text.contains(QStringLiteral("Usage: ")), what.constData());
        if (c.action != Action::Run) continue;
        QCOMPARE(line.start.record, c.record);
        QCOMPARE(line.start.file, c.file);
        QVERIFY2(line.simulate == c.simulate, what.constData());
    }
    const CommandLine remote =
        parseCommandLine({QStringLiteral("QevGraph"), QStringLiteral("--remote"),
                          QStringLiteral("mqtt://b/lab/S1")});
    QVERIFY(remote.action == Action::Run);
    QCOMPARE(remote.start.remote, QStringLiteral("mqtt://b/lab/S1"));
}

// The desktop entry's %F hands over what the user chose in the file manager: a data file
// and a calibration file may come together.
void CommandLineTest::calibrationFilesGoToTheCalculator()
{
    const QString none;
    const struct
    {
        QStringList arguments;
        Action action;
        QString file;
        QString calibration;
    } cases[] = {
        {{"sensor.clb"}, Action::Run, none, inHere("sensor.clb")},
        {{"/data/sensor.CLB", "run.qev"}, Action::Run, inHere("run.qev"), "/data/sensor.CLB"},
        {{"run.csv", "sensor.clb"}, Action::Run, inHere("run.csv"), inHere("sensor.clb")},
        {{"a.clb", "b.clb"}, Action::Error, none, none},
        {{"a.qev", "b.clb", "c.csv"}, Action::Error, none, none},
    };
    for (const auto& c : cases) {
        const CommandLine line =
            parseCommandLine(QStringList{QStringLiteral("QevGraph")} + c.arguments);
        QVERIFY2(line.action == c.action, qPrintable(c.arguments.join(' ')));
        if (c.action == Action::Error) {
            QVERIFY(line.text.contains(QStringLiteral("only one file of each kind")));
            continue;
        }
        QCOMPARE(line.start.file, c.file);
        QCOMPARE(line.start.calibrationFile, c.calibration);
    }
}

// Over SSH, without a display: the program answers and ends, without ever needing one.
void CommandLineTest::answeredWithoutADisplay()
{
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char* out;  // what stdout holds
        const char* err;  // what stderr holds
    } cases[] = {
        {{"--help"}, 0, "[FILE.qev]", ""},
        {{"--help"}, 0, "--record", ""},
        {{"--version"}, 0, "QevGraph " QEV_VERSION "\n", ""},
        {{"--bogus"}, 1, "", "Unknown option 'bogus'"},
        {{"--simulate", "a.qev", "b.qev"}, 1, "", "Usage: "},
    };
    for (const auto& c : cases) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QEV_GRAPH_BINARY), c.arguments);
        QVERIFY(program.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        const QByteArray what = c.arguments.join(QLatin1Char(' ')).toUtf8() + ": " + err.toUtf8();
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, what.constData());
        QVERIFY2(program.exitCode() == c.exitCode, what.constData());
        QVERIFY2(out.contains(QLatin1String(c.out)), qPrintable(out));
        QVERIFY2(err.contains(QLatin1String(c.err)), what.constData());
    }
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
