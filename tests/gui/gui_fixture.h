// What the window tests share: prompts that record and answer at once, a program folder of
// the test's own, virtual thermometers on an empty simulated bus, and stand-ins for the
// recording side and the console.
#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
// cautious choice (Cancel, then No, then OK).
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
        if (!answers.isEmpty()) return answers.takeFirst();
        if (buttons.testFlag(QMessageBox::Cancel)) return QMessageBox::Cancel;
        if (buttons.testFlag(QMessageBox::No)) return QMessageBox::No;
        return QMessageBox::Ok;
    }
    QString open_file_name(QWidget* /*parent*/, const File_dialog& /*dialog*/) override
    {
        return {};
    }
    QString save_file_name(QWidget* /*parent*/, const File_dialog& /*dialog*/) override
    {
        return {};
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto& box : boxes) out << box.text;
        return out;
    }

    QList<Box> boxes;
    QList<QMessageBox::StandardButton> answers;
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

// The recording side as the main window sees it: a Record button among the device controls.
class Fake_recording final : public Recording_control
{
public:
    explicit Fake_recording(Page_host& host) : host_(host)
    {
        host.set_recording_control(this);
        host.add_device_control(&record_button);
    }
    ~Fake_recording() override { host_.set_recording_control(nullptr); }

    bool is_recording() const override { return on; }
    void toggle_recording() override
    {
        on = !on;
        ++toggles;
        host_.set_recording_timers(on);
    }
    bool can_toggle_recording() const override { return record_button.isEnabled(); }

    QPushButton record_button;
    bool on = false;
    int toggles = 0;

private:
    Page_host& host_;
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
        prompts.boxes.clear();
        prompts.answers.clear();
        folder.reset();
    }

    std::shared_ptr<sim::Plugged_thermometer> plug(const std::wstring& serial,
                                                   sim::Thermometer_options options = {})
    {
        auto thermometer = sim::plug_thermometer(serial, std::move(options));
        thermometers.push_back(thermometer);
        return thermometer;
    }

    TMainFrm& open_window()
    {
        window = std::make_unique<TMainFrm>(folder->path());
        return *window;
    }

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
