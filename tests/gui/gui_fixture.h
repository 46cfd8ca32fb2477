// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: prompts that record and answer at once, a program folder of
// the test's own, virtual thermometers on an empty simulated bus, a manual clock, and a
// stand-in for the console.
#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "acquisition.h"
#include "core/base/plain_time.h"
#include "device_selection.h"
#include "document_actions.h"
#include "language.h"
#include "main_window.h"
#include "page.h"
#include "pages/chart/chart_page.h"
#include "prompts.h"
#include "recorded_prompts.h"
#include "sim/bus.h"
#include "sim/thermometer.h"
#include "status_bar.h"
#include "support/recorded_prompts.h"
#include "test_files.h"

namespace gui_test {

// Generous: a request without an answer takes 2 s before it fails.
constexpr int deadlineMs = 10000;

// The text of a PDF as poppler's pdftotext lays it out; a null string when pdftotext
// (poppler-utils) is not installed, which the caller skips on.
inline QString pdfText(const QString& pdf)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) return {};
    QProcess convert;
    convert.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!convert.waitForFinished(30000)) return QStringLiteral("(pdftotext did not finish)");
    return QString::fromUtf8(convert.readAllStandardOutput());
}

// A program folder (qev.ini lives there) that disappears with the test, with a home of the
// test's own beside it for what the program keeps in the desktop's folders (the recently-used
// list, the Documents folder of the save dialog).
class ProgramFolder
{
public:
    ProgramFolder()
    {
        std::filesystem::create_directories(data());
        std::filesystem::create_directories(config());
        ::setenv("XDG_DATA_HOME", data().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    }
    std::filesystem::path path() const { return dir_.path(); }
    std::filesystem::path ini() const { return path() / "qev.ini"; }
    // $XDG_DATA_HOME and $XDG_CONFIG_HOME while the folder lives.
    std::filesystem::path data() const { return desktop_.path() / "data"; }
    std::filesystem::path config() const { return desktop_.path() / "config"; }

    void writeIni(const std::string& text) const { writeFile(ini(), text); }
    std::string readIni() const { return readFile(ini()); }

private:
    TempDir dir_;
    TempDir desktop_;
};

// Completions that reached the handlers: (id, result) in order.
class CompletionRecord
{
public:
    void listen(DeviceAccess& host, core::CompletionId id)
    {
        host.setCompletionHandler(
            id, resultHandler([this](const core::Completion& completion) {
                seen.append({static_cast<int>(completion.id), completion.result});
                records.append(completion);
            }));
    }
    QList<std::pair<int, int>> seen;
    QList<core::Completion> records;
};

// Each test: an empty bus, recorded prompts, English, a fresh program folder.
class WindowTest
{
protected:
    void start()
    {
        ::setenv("QEV_BACKEND", "sim", 1);
        ::unsetenv("QEV_SIM_DEVICES");
        // The first start follows the desktop's language: the tests' desktop speaks English.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
        ::setenv("LANG", "C", 1);
        sim::Bus::instance().unplugAll();
        setPrompts(&prompts_);
        folder_ = std::make_unique<ProgramFolder>();
    }
    void finish()
    {
        window_.reset();
        thermometers_.clear();
        sim::Bus::instance().unplugAll();
        setPrompts(nullptr);
        setLanguage(QStringLiteral("en"));
        prompts_.clear();
        folder_.reset();
    }

    std::shared_ptr<sim::PluggedThermometer> plug(const std::wstring& serial,
                                                  sim::ThermometerOptions options = {})
    {
        auto thermometer = sim::plugThermometer(serial, std::move(options));
        thermometers_.push_back(thermometer);
        return thermometer;
    }

    MainWindow& openWindow(const core::Clock& clock = core::systemClock())
    {
        window_ = std::make_unique<MainWindow>(folder_->path(), clock);
        return *window_;
    }

    // The window's recording side (its acquisition and document), the "Chart" page, and its
    // Record button.
    ChartPage& chart() const { return *window_->findChild<ChartPage*>(); }
    QPushButton* recordButton() const
    {
        return window_->findChild<QPushButton*>(QStringLiteral("RecordBtn"));
    }
    Acquisition& acquisition() const { return window_->acquisition(); }
    core::RecordingDocument& document() const { return window_->document(); }
    bool recording() const { return acquisition().isRecording(); }

    // Texts of the device menu's items, and their handles.
    QStringList menuTexts() const
    {
        QStringList out;
        for (QAction* item : window_->deviceMenu()->actions())
            if (item->data().toInt() != 0) out << item->text();
        return out;
    }
    QList<QevHandle> menuHandles() const
    {
        QList<QevHandle> out;
        for (QAction* item : window_->deviceMenu()->actions())
            if (item->data().toInt() != 0) out << item->data().toInt();
        return out;
    }
    QAction* menuItem(const QString& serial) const
    {
        for (QAction* item : window_->deviceMenu()->actions())
            if (item->text() == serial) return item;
        return nullptr;
    }

    static QevHandle handleOf(const std::wstring& serial)
    {
        return QevCheckoutBySerialNumber(serial.c_str());
    }

    RecordedPrompts prompts_;
    std::unique_ptr<ProgramFolder> folder_;
    std::vector<std::shared_ptr<sim::PluggedThermometer>> thermometers_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace gui_test
