// SPDX-License-Identifier: GPL-3.0-or-later
// The "Calibration" page: the Callendar-van Dusen factors R0, A, B, C of both channels (read,
// written, filled with a default set, moved to and from the factor calculator) and the
// correction k, b of the thermometer's internal reference resistor (read, reset, corrected at
// point 1 or 2; group "Internal Rref correction", shown only with [RRef] V=1).
//
// Every reading of both channels depends on k and b, so a change of them is asked first, with
// the values read from the device just before; once done, the values it replaced stay shown
// with a button that writes them back. Choosing another thermometer empties every field that
// holds what a device returned (the factors, k and b, the values before the last change).
//
// A page of the main window (page.h): it reaches the shell only through DeviceAccess,
// StatusLine and the callback that shows the calculator; the calculator reaches its factor
// texts through FactorChannels.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/device/validation.h"
#include "factor_channels.h"
#include "page.h"

class QLineEdit;
class QPushButton;

namespace Ui {
class CalibrationPage;
}

class CalibrationPage final : public QWidget, public Page, public FactorChannels
{
    Q_OBJECT
public:
    // The two default factor sets, as the buttons "1.385" (IEC 60751) and "1.391" put them.
    static const FactorTexts iec60751Set;
    static const FactorTexts w1391Set;

    // `device` and `status` must outlive the page; `showCalculator` opens the factor
    // calculator (empty: "Factors calculation" stays disabled).
    CalibrationPage(DeviceAccess& device, StatusLine& status, std::function<void()> showCalculator,
                    QWidget* parent = nullptr);
    ~CalibrationPage() override;

    const Ui::CalibrationPage& form() const { return *ui_; }

    // --- FactorChannels (channel 0 or 1; another index gives empty texts / does nothing) ---
    FactorTexts channelFactors(int channel) const override;
    void setChannelFactors(int channel, const FactorTexts& texts) override;

    // --- Page ---
    void applySettings(const core::AppSettings& settings) override;
    void storeSettings(core::AppSettings& settings) const override;
    void selectionChanged(QevHandle previous, QevHandle current) override;
    void transferFailed(core::CompletionId id) override;

    // The text a factor read shows: the number as printf "%.4f" (R0) or "%.5E" (A, B, C) of
    // its single-precision value, or `text` unchanged when it is not a number.
    static QString factorDisplay(const std::string& text, bool r0);

    // The buttons' handlers (channel 0 or 1, point 1 or 2).
    void onReadFactorsClicked(int channel);
    void onWriteFactorsClicked(int channel);
    void onCorrectAtPointClicked(int point);

protected:
    void changeEvent(QEvent* event) override;

private:
    // A change of the reference correction: queued once the user has seen the current k and b
    // (read first) and said Yes.
    struct CorrectionChange
    {
        enum class Kind { Point, Reset, WriteBack };
        Kind kind = Kind::Reset;
        QevHandle handle = 0;         // the thermometer it was meant for
        int point = 0;                // Point: 1 or 2
        std::string resistance;       // Point: the edit's text
        core::RrefCorrection values;  // Reset, WriteBack: what is written
    };

    void onFactorsRead(int channel, const core::Completion& done);
    void onReadCorrectionClicked();
    void onResetCorrectionClicked();
    void onWriteBackClicked();
    void onCorrectionRead(const core::Completion& done);
    void onCorrectionChanged();
    void onWritten();
    void beginCorrectionChange(CorrectionChange change);
    bool confirmCorrectionChange(const CorrectionChange& change,
                                 const core::RrefCorrection& current);
    // The values before the last change and the button that writes them back, or neither.
    void showPreviousCorrection();
    // Replaces commas by points in `field` and returns its text.
    static std::string normalized(QLineEdit* field);
    // False (focus on `field`, "Invalid factor values") when its check found an error.
    bool checkNumber(QLineEdit* field, const std::optional<core::FieldError>& error);

    DeviceAccess& device_;
    StatusLine& status_;
    std::function<void()> showCalculator_;
    std::unique_ptr<Ui::CalibrationPage> ui_;
    // R0, A, B, C of channel 0 and of channel 1.
    std::array<std::array<QLineEdit*, 4>, channelCount> factorEdits_{};
    // A change waiting for the current values, to ask with them.
    std::optional<CorrectionChange> pendingChange_;
    // The values the queued change replaces; they become previous_ once it is done.
    std::optional<core::RrefCorrection> replaced_;
    // The values before the last change (numbers both), offered to be written back.
    std::optional<core::RrefCorrection> previous_;
};
