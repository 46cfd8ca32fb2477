// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the shell, for a page tested (or shown) on its own: DeviceAccess, StatusLine
// and TabAccess over a real DeviceSession, with the library initialised for the test's backend
// (QEV_BACKEND=sim: virtual thermometers on the simulated bus). Completions come back as queued
// calls on the user-interface thread, as in the program, and go to the registered handler (a
// success or progress value only from the thermometer selected now); a failure then goes into
// `failures` (unless its handler reported it itself) and the pages' transferFailed.
// The tabs are a plain QTabWidget with one container per TabIndex.
#pragma once

#include <QAction>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/device/device_session.h"
#include "page.h"
#include "qev.h"

class PageStandIn final : public QObject, public DeviceAccess, public StatusLine, public TabAccess
{
public:
    PageStandIn() : library_(QevInit())
    {
        const char* const titles[tabCount] = {"Chart",  "Values",  "Options", "Log",
                                              "Script", "Calibr.", "Console"};
        for (const char* title : titles) {
            auto* container = new QWidget;
            auto* layout = new QVBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
            tabs.addTab(container, QString::fromLatin1(title));
        }
        session_ = std::make_unique<core::DeviceSession>(nullptr, [this](core::Completion done) {
            QMetaObject::invokeMethod(
                this, [this, done = std::move(done)] { dispatch(done); }, Qt::QueuedConnection);
        });
    }
    ~PageStandIn() override
    {
        session_->terminate();
        session_->wait();
        session_.reset();
        if (library_) QevDeinit();
    }
    PageStandIn(const PageStandIn&) = delete;
    PageStandIn& operator=(const PageStandIn&) = delete;

    // Selects the thermometer with `serial` (after an enumeration); false when there is none.
    bool select(const std::wstring& serial)
    {
        QevEnumerate();
        const QevHandle handle = QevCheckoutBySerialNumber(serial.c_str());
        if (handle == 0) return false;
        const QevHandle previous = selected_;
        if (previous != 0)
            for (Page* page : pages) page->selectionChanging(previous, handle);
        selected_ = handle;
        serial_ = QString::fromStdWString(serial);
        session_->setHandle(handle);
        if (selectionListener) selectionListener(previous, handle);
        for (Page* page : pages) page->selectionChanged(previous, handle);
        for (const auto& control : controls_)
            if (control) control->setEnabled(true);
        for (const auto& action : actions_)
            if (action) action->setEnabled(true);
        return true;
    }
    // Puts `page` into its tab, as the shell does.
    void install(TabIndex tab, QWidget* page) { tabs.widget(tab)->layout()->addWidget(page); }

    // --- DeviceAccess ---
    core::DeviceSession& session() override { return *session_; }
    QevHandle selectedHandle() const override { return selected_; }
    QString selectedSerial() const override { return serial_; }
    void setCompletionHandler(core::CompletionId id, CompletionHandler handler) override
    {
        handlers_[id] = std::move(handler);
    }
    void addDeviceControl(QWidget* control) override
    {
        controls_.emplace_back(control);
        control->setEnabled(selected_ != 0);
    }
    void addDeviceControl(QAction* action) override
    {
        actions_.emplace_back(action);
        action->setEnabled(selected_ != 0);
    }

    // --- StatusLine ---
    void setStatusText(StatusPanel panel, const QString& text) override
    {
        status_[static_cast<std::size_t>(panel)] = text;
    }
    QString statusText(StatusPanel panel) const override
    {
        return status_[static_cast<std::size_t>(panel)];
    }

    // --- TabAccess ---
    // The tab's content, as the shell does (the tab stays shown).
    void setTabEnabled(TabIndex tab, bool enabled) override
    {
        tabs.widget(tab)->setEnabled(enabled);
    }
    TabIndex currentTab() const override { return static_cast<TabIndex>(tabs.currentIndex()); }

    QTabWidget tabs;
    // The hooks the shell would call (transferFailed, selectionChanging, selectionChanged).
    std::vector<Page*> pages;
    // What the shell tells first of a new selection (the acquisition's onSelectionChanged).
    std::function<void(QevHandle previous, QevHandle current)> selectionListener;
    // Called first for every completion (a test counting what came back).
    std::function<void(const core::Completion&)> onEveryCompletion;
    // The results of failed requests, in order.
    std::vector<int> failures;

private:
    void dispatch(const core::Completion& done)
    {
        if (onEveryCompletion) onEveryCompletion(done);
        // As the shell does: what a previously selected thermometer answered reaches no page.
        if (done.result <= 0 && done.handle != selected_) return;
        FailureReport report = FailureReport::Shell;
        const auto handler = handlers_.find(done.id);
        if (handler != handlers_.end() && handler->second) report = handler->second(done);
        if (done.result <= 0) return;
        if (report == FailureReport::Shell) failures.push_back(done.result);
        for (Page* page : pages) page->transferFailed(done.id);
    }

    const bool library_;
    std::unique_ptr<core::DeviceSession> session_;
    QevHandle selected_ = 0;
    QString serial_;
    std::map<core::CompletionId, CompletionHandler> handlers_;
    std::vector<QPointer<QWidget>> controls_;
    std::vector<QPointer<QAction>> actions_;
    std::array<QString, 4> status_;
};
