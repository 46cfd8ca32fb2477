// What the "Chart" and "Values" pages need from the main window. The pages never touch the
// session, the status bar, the caption, the tool bar or message boxes themselves: they go
// through this interface, which the main window implements and tests replace.
#pragma once

#include <cstdint>

#include "core/measurement.h"

class QPrinter;
class QString;

namespace gui {

class Chart_host
{
public:
    virtual ~Chart_host() = default;

    // Handle of the selected thermometer (QevHandle); 0 when none is selected.
    virtual std::int32_t selected_handle() const = 0;

    // Queues one measurement on the session (Qev_device::measure). Its completion arrives
    // under completion id 0, which the main window hands to ChartPage::OnSampleDone.
    virtual void queue_measurement() = 0;

    // The session's last measurement (Qev_device::last_measurement).
    virtual core::Measurement last_measurement() const = 0;

    // Status bar panel 2 (the statistics text).
    virtual void set_statistics_text(const QString& text) = 0;

    // A warning box with Yes and No; true when the user answered Yes.
    virtual bool ask_warning(const QString& text) = 0;

    // The main window's `modified` flag.
    virtual void set_modified(bool modified) = 0;

    // New data arrived: when a data file name is known and the caption's "]" is not already
    // preceded by "*", insert "*" before the first "]".
    virtual void mark_caption_changed() = 0;

    // Enables or disables the Open action and its tool button.
    virtual void set_open_enabled(bool enabled) = 0;

    // Recording started or stopped: AutosaveTimer enabled = recording && autosave.
    virtual void set_autosave_running(bool recording) = 0;

    // ForgetFileName: the caption loses " [" and everything after it; both file dialogs'
    // file names are emptied.
    virtual void forget_file_name() = 0;

    // The printer set-up dialog for `printer` (already landscape); true when the user
    // confirmed. RunPrintDialog (chart_page.h) is the plain implementation.
    virtual bool print_setup(QPrinter& printer) = 0;
};

}  // namespace gui
