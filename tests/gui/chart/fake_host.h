// A main-window stand-in for programs that show or measure the "Chart" page on its own (the
// preview and the chart benchmark): the two tabs the page fills, no thermometer, no timers.
// Tests use the real main window (gui_fixture.h).
#pragma once

#include <QString>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <memory>

#include "core/plain_time.h"
#include "core/qev_device.h"
#include "page_host.h"

class Fake_host final : public Page_host
{
public:
    // `clock` must outlive the host.
    explicit Fake_host(const core::Clock& clock) : clock_(clock)
    {
        for (const char* title : {"Chart", "Values"}) {
            auto* tab = new QWidget;
            auto* layout = new QVBoxLayout(tab);
            layout->setContentsMargins(0, 0, 0, 0);
            tabs.addTab(tab, QString::fromLatin1(title));
        }
    }
    ~Fake_host() = default;
    Fake_host(const Fake_host&) = delete;
    Fake_host& operator=(const Fake_host&) = delete;

    core::Qev_device& session() override
    {
        if (!session_) session_ = std::make_unique<core::Qev_device>(nullptr, [](int, int) {});
        return *session_;
    }
    QevHandle selected_handle() const override { return 0; }
    void set_completion_handler(int, Completion_handler) override {}
    void install_page(Tab_index tab, QWidget* page) override
    {
        if (tab == GraphTab || tab == ValuesTab) tabs.widget(tab)->layout()->addWidget(page);
    }
    void set_tab_enabled(Tab_index, bool) override {}
    void add_device_control(QWidget*) override {}
    void add_device_control(QAction*) override {}
    void set_status_text(int panel, const QString& text) override
    {
        if (panel >= 0 && panel < 4) status_[static_cast<std::size_t>(panel)] = text;
    }
    QString status_text(int panel) const override
    {
        return panel >= 0 && panel < 4 ? status_[static_cast<std::size_t>(panel)] : QString();
    }
    void set_recording_control(Recording_control*) override {}
    void set_console_control(Console_control*) override {}
    void set_recording_timers(bool) override {}
    bool modified() const override { return modified_; }
    void set_modified(bool modified) override { modified_ = modified; }
    void mark_caption_changed() override {}
    void forget_file_name() override {}
    void set_open_enabled(bool) override {}
    bool english() const override { return true; }
    const core::Clock& clock() const override { return clock_; }
    void post_console_text() override {}

    // The "Chart" and "Values" tabs with what the page installed.
    QTabWidget tabs;

private:
    const core::Clock& clock_;
    std::unique_ptr<core::Qev_device> session_;
    std::array<QString, 4> status_;
    bool modified_ = false;
};
