// SPDX-License-Identifier: GPL-3.0-or-later
// The "Script" page: the script stored in the thermometer. Shows its state (size, running,
// error code), starts and stops it, passes a command line to it, and moves the compiled
// script (.amx, raw bytes) between files and the device through the inner buffer, shown as
// hexadecimal bytes. Read, Compare and Write run on the session's worker with progress; the
// tab is disabled meanwhile and enabled again at their end or failure.
//
// A page of the main window (page.h): the session through DeviceAccess only.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/device/device_session.h"
#include "page.h"

namespace Ui {
class ScriptPage;
}

class ScriptPage final : public QWidget, public Page
{
    Q_OBJECT
public:
    // Every interface must outlive the page.
    ScriptPage(DeviceAccess& device, StatusLine& status, TabAccess& tabs,
               QWidget* parent = nullptr);
    ~ScriptPage() override;

    const core::ScriptBytes& buffer() const { return buffer_; }

    // Bytes per line of the hexadecimal view.
    static constexpr std::size_t hexBytesPerLine = 16;
    // The hexadecimal view: a line per 16 bytes, each the offset of its first byte (four
    // hexadecimal digits, more when the script needs them) and its bytes as two lowercase
    // digits after a space, so that no byte is ever split by wrapping.
    static QString hexText(const core::ScriptBytes& bytes);

    void transferFailed(core::CompletionId id) override;
    void languageChanged() override;
    void selectionChanged(QevHandle previous, QevHandle current) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void onUpdateInfoClicked();
    void onRunClicked(bool start);
    void onSendClicked();
    void onOpenClicked();
    void onSaveClicked();
    void onClearClicked();
    void onReadClicked(bool compare);
    void onWriteClicked();
    void onEraseClicked();

    void onInfoRead(const core::Completion& done);
    void onScriptRead(const core::Completion& done);
    void onScriptWritten(const core::Completion& done);

    void requestInfo();
    void refreshInfo();
    void showInfo();
    void setBuffer(core::ScriptBytes bytes);
    void beginTransfer();
    void endTransfer();
    void showProgress(int result);

    DeviceAccess& device_;
    StatusLine& status_;
    TabAccess& tabs_;
    std::unique_ptr<Ui::ScriptPage> ui_;
    core::ScriptBytes buffer_;
    // The running read is a comparison with the buffer, not a read into it.
    bool comparing_ = false;
    // The running write is the erase of an empty buffer.
    bool erasing_ = false;
    // The last state read, to show it again in another language.
    std::optional<core::ScriptInfo> info_;
};
