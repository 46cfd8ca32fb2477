// A main window stand-in for the chart tests: records what the page asks of it and answers
// with what the test sets.
#pragma once

#include <QPrinter>
#include <QString>
#include <QStringList>
#include <functional>

#include "chart_host.h"

// Calls leave their trace in public fields that the test reads directly. Counters and text lists
// grow with every call and are not reset here, while a flag keeps just the last value passed. The
// answers can be changed between calls, as they are read anew each time.
class Chart_test_host final : public gui::Chart_host
{
public:
    std::int32_t selected_handle() const override { return handle; }
    void queue_measurement() override
    {
        // Counted before the callback runs, so on_measure already sees this request in the count.
        ++measurements_queued;
        if (on_measure) on_measure();
    }
    core::Measurement last_measurement() const override
    {
        // A set function takes precedence and sample is then ignored.
        return last_measurement_source ? last_measurement_source() : sample;
    }
    void set_statistics_text(const QString& text) override { statistics_texts << text; }
    bool ask_warning(const QString& text) override
    {
        questions << text;
        return answer_yes;
    }
    void set_modified(bool value) override { modified = value; }
    void mark_caption_changed() override { ++caption_marks; }
    void set_open_enabled(bool enabled) override { open_enabled = enabled; }
    void set_autosave_running(bool recording) override { autosave_running = recording; }
    void forget_file_name() override { ++file_names_forgotten; }
    bool print_setup(QPrinter& printer) override
    {
        // Cancelled dialogs count too; they leave the printer untouched.
        ++print_dialogs;
        if (print_to.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(print_to);
        return true;
    }

    // Answers.
    std::int32_t handle = 1;
    core::Measurement sample{};
    std::function<core::Measurement()> last_measurement_source;
    std::function<void()> on_measure;
    bool answer_yes = true;
    QString print_to;  // empty: the print dialog is cancelled

    // What the page did.
    int measurements_queued = 0;
    QStringList statistics_texts;
    QStringList questions;
    bool modified = false;
    int caption_marks = 0;
    // Starts true, so a first call passing true leaves no visible change.
    bool open_enabled = true;
    bool autosave_running = false;
    int file_names_forgotten = 0;
    int print_dialogs = 0;
};
