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

#include "core/device_session.h"
#include "core/plain_time.h"
#include "page_host.h"

class FakeHost final : public PageHost
{
public:
    // `clock` must outlive the host.
    explicit FakeHost(const core::Clock& clock) : clock_(clock)
    {
        for (const char* title : {"Chart", "Values"}) {
            auto* tab = new QWidget;
            auto* layout = new QVBoxLayout(tab);
            layout->setContentsMargins(0, 0, 0, 0);
            tabs.addTab(tab, QString::fromLatin1(title));
        }
    }
    ~FakeHost() = default;
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    core::DeviceSession& session() override
    {
        if (!session_)
            session_ = std::make_unique<core::DeviceSession>(nullptr, [](core::Completion) {});
        return *session_;
    }
    QevHandle selectedHandle() const override { return 0; }
    void setCompletionHandler(core::CompletionId, CompletionHandler) override {}
    void installPage(TabIndex tab, QWidget* page) override
    {
        if (tab == GraphTab || tab == ValuesTab) tabs.widget(tab)->layout()->addWidget(page);
    }
    void setTabEnabled(TabIndex, bool) override {}
    void addDeviceControl(QWidget*) override {}
    void addDeviceControl(QAction*) override {}
    void setStatusText(StatusPanel panel, const QString& text) override
    {
        status_[static_cast<std::size_t>(panel)] = text;
    }
    QString statusText(StatusPanel panel) const override
    {
        return status_[static_cast<std::size_t>(panel)];
    }
    void setRecordingControl(RecordingControl*) override {}
    void setConsoleControl(ConsoleControl*) override {}
    void setRecordingTimers(bool) override {}
    bool modified() const override { return modified_; }
    void setModified(bool modified) override { modified_ = modified; }
    void markCaptionChanged() override {}
    void forgetFileName() override {}
    void setOpenEnabled(bool) override {}
    bool english() const override { return true; }
    const core::Clock& clock() const override { return clock_; }
    void postConsoleText() override {}

    // The "Chart" and "Values" tabs with what the page installed.
    QTabWidget tabs;

private:
    const core::Clock& clock_;
    std::unique_ptr<core::DeviceSession> session_;
    std::array<QString, 4> status_;
    bool modified_ = false;
};
