// QevGraph: the program for the qev USB resistance thermometer.
//
//   QevGraph [--simulate[=SERIALS]] [--record]
//
// --simulate runs on the simulated HID bus with virtual thermometers (QEV_BACKEND=sim); SERIALS
// lists their serial numbers, comma-separated (QEV_SIM_DEVICES; one thermometer without it).
// --record starts recording as soon as a thermometer is selected (an unattended lab PC).

#include <QApplication>
#include <QFile>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "core/helper.h"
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

void usage(std::FILE* out)
{
    std::fputs(
        "usage: QevGraph [--simulate[=SERIALS]] [--record]\n"
        "  --simulate[=SERIALS]  use simulated thermometers (comma-separated serial numbers;\n"
        "                        one thermometer when none are given)\n"
        "  --record              start recording as soon as a thermometer is selected\n",
        out);
}

}  // namespace

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QevGraph"));
    QApplication::setApplicationVersion(QStringLiteral(QEV_VERSION));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral(QEV_APP_ID));

    // Qt has taken its own options out of the arguments; the rest are the program's.
    const QStringList arguments = QCoreApplication::arguments();
    bool record = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--simulate")) {
            ::setenv("QEV_BACKEND", "sim", 1);
        } else if (argument.startsWith(QLatin1String("--simulate="))) {
            ::setenv("QEV_BACKEND", "sim", 1);
            ::setenv("QEV_SIM_DEVICES", argument.mid(11).toLocal8Bit().constData(), 1);
        } else if (argument == QLatin1String("--record")) {
            record = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "QevGraph: unknown argument: %s\n",
                         argument.toLocal8Bit().constData());
            usage(stderr);
            return 2;
        }
    }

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
    mainWindow.launch(record);
    return QApplication::exec();
}
