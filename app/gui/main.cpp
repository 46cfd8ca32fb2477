// SPDX-License-Identifier: GPL-3.0-or-later
// QevGraph: the program for the qev USB resistance thermometer.
//
//   QevGraph [--simulate[=SERIALS]] [--record] [FILE.qev]
//
// --simulate runs on the simulated HID bus with virtual thermometers (QEV_BACKEND=sim); SERIALS
// lists their serial numbers, comma-separated (QEV_SIM_DEVICES; one thermometer without it).
// --record starts recording as soon as a thermometer is selected (an unattended lab PC).
// FILE.qev is opened at the start. See command_line.h.

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "command_line.h"
#include "core/base/numbers.h"
#include "main_window.h"
#include "process_signals.h"
#include "prompts.h"

namespace {

// An exception that escapes an event handler is shown in a message box, and the program goes
// on (Qt's event loop must not be unwound by it).
class Application final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            report(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            report(QStringLiteral("Unknown exception"));
        }
        return false;
    }

private:
    void report(const QString& text)
    {
        if (reporting_) return;
        reporting_ = true;
        showMessage(activeWindow(), QMessageBox::Critical, text);
        reporting_ = false;
    }

    bool reporting_ = false;
};

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("QevGraph"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QEV_VERSION));
}

}  // namespace

int main(int argc, char* argv[])
{
    CommandLine line;
    {
        // No display yet: --help, --version and a wrong argument are answered without one.
        QCoreApplication parsing(argc, argv);
        setNames();
        line = parseCommandLine(QCoreApplication::arguments());
    }
    switch (line.action) {
        case CommandLine::Action::Help:
        case CommandLine::Action::Version:
            std::fputs(line.text.toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Action::Error:
            std::fputs(line.text.toLocal8Bit().constData(), stderr);
            return 1;
        case CommandLine::Action::Run:
            break;
    }
    if (line.simulate) {
        ::setenv("QEV_BACKEND", "sim", 1);
        if (!line.simulate->isEmpty())
            ::setenv("QEV_SIM_DEVICES", line.simulate->toLocal8Bit().constData(), 1);
    }

    Application app(argc, argv);
    setNames();
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral(QEV_APP_ID));

    // The user's decimal separator, for what the user reads or copies.
    core::setLocalDecimalSeparator(QLocale::system().decimalPoint().toStdString());

    const std::filesystem::path programFolder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    MainWindow mainWindow(programFolder);
    mainWindow.settingsDialog();
    mainWindow.calculator();
    // Without the library the program ends where its message loop would start (the window
    // has said why).
    if (!mainWindow.libraryInitialized()) return 1;
    handleProcessSignals(mainWindow);
    mainWindow.show();
    // From inside the event loop, once the window is up: its questions come after the window,
    // and a signal while one is open ends the loop that would otherwise still have to start.
    QTimer::singleShot(0, &mainWindow,
                       [&mainWindow, start = line.start] { mainWindow.launch(start); });
    return QApplication::exec();
}
