// What the window tests share: prompts that record and answer at once, a program folder of
// the test's own, virtual thermometers on an empty simulated bus, a manual clock, and a
// stand-in for the console.
#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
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

#include "chart/chart_page.h"
#include "core/plain_time.h"
#include "language.h"
#include "main_form.h"
#include "page_host.h"
#include "prompts.h"
#include "sim/bus.h"
#include "sim/thermometer.h"
#include "status_bar.h"

namespace gui_test {

// Generous: a request without an answer takes 2 s before it fails.
constexpr int deadline_ms = 10000;

// Records every message box and answers it from `answers`, or, when none is left, with the
// cautious choice (Cancel, then No, then OK). File dialogs are recorded and answered from
// `file_answers` (cancelled when none is left); the print set-up prints to the PDF file
// `print_to` (cancelled when it is empty).
class Recorded_prompts final : public Prompts
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    QMessageBox::StandardButton ask(QWidget* /*parent*/, QMessageBox::Icon icon,
                                    const QString& text,
                                    QMessageBox::StandardButtons buttons) override
    {
        boxes.append({icon, text, buttons});
        if (on_ask) std::exchange(on_ask, {})();  // once, while the box would be open
        if (!answers.isEmpty()) return answers.takeFirst();
        if (buttons.testFlag(QMessageBox::Cancel)) return QMessageBox::Cancel;
        if (buttons.testFlag(QMessageBox::No)) return QMessageBox::No;
        return QMessageBox::Ok;
    }
    QString open_file_name(QWidget* /*parent*/, const File_dialog& dialog) override
    {
        return file_dialog(dialog);
    }
    QString save_file_name(QWidget* /*parent*/, const File_dialog& dialog) override
    {
        return file_dialog(dialog);
    }
    bool print_setup(QWidget* /*parent*/, QPrinter& printer) override
    {
        ++print_dialogs;
        if (print_to.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(print_to);
        return true;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto& box : boxes) out << box.text;
        return out;
    }

    void clear()
    {
        boxes.clear();
        answers.clear();
        dialogs.clear();
        file_answers.clear();
        print_to.clear();
        print_dialogs = 0;
        on_ask = {};
    }

    QList<Box> boxes;
    QList<QMessageBox::StandardButton> answers;
    // Runs while the next message box is "open" (as a box's own event loop would run events).
    std::function<void()> on_ask;
    QList<File_dialog> dialogs;
    QStringList file_answers;
    QString print_to;
    int print_dialogs = 0;

private:
    QString file_dialog(const File_dialog& dialog)
    {
        dialogs.append(dialog);
        return file_answers.isEmpty() ? QString() : file_answers.takeFirst();
    }
};

// A program folder (qev.ini lives there) that disappears with the test.
class Program_folder
{
public:
    std::filesystem::path path() const { return dir_.path().toStdString(); }
    std::filesystem::path ini() const { return path() / "qev.ini"; }

    void write_ini(const std::string& text) const
    {
        std::ofstream(ini(), std::ios::binary) << text;
    }
    std::string read_ini() const
    {
        std::ifstream in(ini(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    QTemporaryDir dir_;
};

// The console as the main window sees it: what it was told, in order.
class Fake_console final : public Console_control
{
public:
    explicit Fake_console(Page_host& host) : host_(host) { host.set_console_control(this); }
    ~Fake_console() override { host_.set_console_control(nullptr); }

    void attach(QevHandle handle) override { calls << QStringLiteral("attach %1").arg(handle); }
    void detach(QevHandle handle) override { calls << QStringLiteral("detach %1").arg(handle); }
    void set_editable(bool editable) override { this->editable = editable; }
    void console_text() override { calls << QStringLiteral("text"); }

    QStringList calls;
    bool editable = false;

private:
    Page_host& host_;
};

// Completions that reached the handlers: (id, result) in order.
class Completion_record
{
public:
    void listen(Page_host& host, int id)
    {
        host.set_completion_handler(id, [this, id](int result) { seen.append({id, result}); });
    }
    QList<std::pair<int, int>> seen;
};

// Each test: an empty bus, recorded prompts, English, a fresh program folder.
class Window_test
{
protected:
    void start()
    {
        ::setenv("QEV_BACKEND", "sim", 1);
        ::unsetenv("QEV_SIM_DEVICES");
        sim::Bus::instance().unplug_all();
        SetPrompts(&prompts);
        folder = std::make_unique<Program_folder>();
    }
    void finish()
    {
        window.reset();
        thermometers.clear();
        sim::Bus::instance().unplug_all();
        SetPrompts(nullptr);
        SetLanguage(true);
        prompts.clear();
        folder.reset();
    }

    std::shared_ptr<sim::Plugged_thermometer> plug(const std::wstring& serial,
                                                   sim::Thermometer_options options = {})
    {
        auto thermometer = sim::plug_thermometer(serial, std::move(options));
        thermometers.push_back(thermometer);
        return thermometer;
    }

    TMainFrm& open_window(const core::Clock& clock = core::SystemClock())
    {
        window = std::make_unique<TMainFrm>(folder->path(), clock);
        return *window;
    }

    // The window's recording side, the "Chart" page, and its Record button.
    ChartPage& chart() const { return *window->findChild<ChartPage*>(); }
    QPushButton* record_button() const
    {
        return window->findChild<QPushButton*>(QStringLiteral("RecordBtn"));
    }
    bool recording() const { return chart().is_recording(); }

    // Texts of the device menu's items, and their handles.
    QStringList menu_texts() const
    {
        QStringList out;
        for (QAction* item : window->device_menu()->actions())
            if (item->data().toInt() != 0) out << item->text();
        return out;
    }
    QList<QevHandle> menu_handles() const
    {
        QList<QevHandle> out;
        for (QAction* item : window->device_menu()->actions())
            if (item->data().toInt() != 0) out << item->data().toInt();
        return out;
    }
    QAction* menu_item(const QString& serial) const
    {
        for (QAction* item : window->device_menu()->actions())
            if (item->text() == serial) return item;
        return nullptr;
    }

    static QevHandle handle_of(const std::wstring& serial)
    {
        return QevCheckoutBySerialNumber(serial.c_str());
    }

    Recorded_prompts prompts;
    std::unique_ptr<Program_folder> folder;
    std::vector<std::shared_ptr<sim::Plugged_thermometer>> thermometers;
    std::unique_ptr<TMainFrm> window;
};

}  // namespace gui_test
