// SPDX-License-Identifier: GPL-3.0-or-later
#include "log_page.h"

#include <QEvent>
#include <QMessageBox>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "acquisition.h"
#include "core/base/numbers.h"
#include "core/files/log_conversion.h"
#include "messages.h"
#include "prompts.h"
#include "ui_log_page.h"

LogPage::LogPage(DeviceAccess& device, StatusLine& status, TabAccess& tabs,
                 Acquisition& acquisition, QWidget* parent)
    : QWidget(parent),
      device_(device),
      status_(status),
      tabs_(tabs),
      acquisition_(acquisition),
      document_(acquisition.document()),
      ui_(std::make_unique<Ui::LogPage>())
{
    ui_->setupUi(this);
    // Set here rather than in the form: retranslating the form would put it back to 10.
    ui_->edLogDt->setText(QString::number(core::defaultLogStep));
    ui_->LogProgressBar->hide();

    device.addDeviceControl(ui_->ReadLogBtn);
    device.addDeviceControl(ui_->ClearLogBtn);
    connect(ui_->ReadLogBtn, &QPushButton::clicked, this, &LogPage::onReadClicked);
    connect(ui_->ClearLogBtn, &QPushButton::clicked, this, &LogPage::onClearClicked);
    device.setCompletionHandler(
        core::CompletionId::ReadLog,
        resultHandler([this](const core::Completion& done) { onLogRead(done); }));
    device.setCompletionHandler(
        core::CompletionId::ClearLog, resultHandler([this](const core::Completion&) {
            status_.setStatusText(StatusPanel::Transfer, QStringLiteral("OK"));
        }));
    connect(ui_->edLogDt, &QLineEdit::editingFinished, this, &LogPage::onStepEdited);

    document_.addObserver(*this);
    connect(&acquisition_, &Acquisition::recordingChanged, this, [this] { resumeRecording_ = 0; });
}

LogPage::~LogPage() = default;

void LogPage::chartChanged()
{
    if (!converting_) chartLog_.clear();
}

void LogPage::transferFailed(core::CompletionId id)
{
    if (id == core::CompletionId::ReadLog) endRead();
}

// The text came from the previous thermometer. (A recording the read paused stays stopped:
// resuming it would go on with another instrument.)
void LogPage::selectionChanged(QevHandle previous, QevHandle /*current*/)
{
    if (previous != 0) ui_->LogMemo->clear();
    chartLog_.clear();
}

void LogPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui_->retranslateUi(this);
    QWidget::changeEvent(event);
}

void LogPage::onReadClicked()
{
    if (device_.selectedHandle() == 0) return;
    // Asked whenever the chart holds points, saved or not: the conversion replaces them.
    if (ui_->cbToGraph->isChecked() && document_.recording().samples().extent(0).points > 0 &&
        currentPrompts().ask(this, QMessageBox::Question, message(Message::ReadLogAnyway),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const bool resume = acquisition_.isRecording() && !ui_->cbToGraph->isChecked();
    acquisition_.stop();
    // After stop(): its recordingChanged cancels any resume.
    if (resume) resumeRecording_ = device_.selectedHandle();
    status_.setStatusText(StatusPanel::Transfer, {});
    ui_->LogMemo->clear();
    ui_->LogProgressBar->setValue(0);
    ui_->LogProgressBar->show();
    tabs_.setTabEnabled(LogTab, false);
    device_.session().readLog();
}

void LogPage::onClearClicked()
{
    if (device_.selectedHandle() == 0) return;
    const QString question =
        changeQuestion(device_.selectedSerial(), 0, message(Message::DeleteLog));
    if (currentPrompts().ask(this, QMessageBox::Warning, question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    status_.setStatusText(StatusPanel::Transfer, {});
    device_.session().clearLog();
}

void LogPage::onLogRead(const core::Completion& done)
{
    if (done.result < 0) {
        // The last progress value may be 101 by rounding; the bar shows it as full.
        ui_->LogProgressBar->setValue(std::min(-done.result, 100));
        return;
    }
    const auto* log = done.record<core::LogText>();
    if (log) {
        if (const auto step = core::deviceLogStep(log->period))
            ui_->edLogDt->setText(QString::number(*step));
        ui_->LogMemo->setPlainText(
            QString::fromUtf8(log->text.data(), qsizetype(log->text.size())));
        if (ui_->cbToGraph->isChecked()) putOnChart(log->text);
    }
    endRead();
}

void LogPage::endRead()
{
    tabs_.setTabEnabled(LogTab, true);
    ui_->LogProgressBar->hide();
    const QevHandle resume = std::exchange(resumeRecording_, 0);
    if (resume != 0 && resume == device_.selectedHandle()) acquisition_.start();
}

int LogPage::typedStep() const
{
    const QByteArray text = ui_->edLogDt->text().toUtf8();
    return core::logStep({text.constData(), std::size_t(text.size())});
}

void LogPage::onStepEdited()
{
    if (chartLog_.empty() || typedStep() == chartStep_) return;
    const std::string log = std::exchange(chartLog_, {});
    putOnChart(log);
}

// The log replaces the recording as a bulk load does: the points go to the series in one move
// and the chart fits itself once (a log of 100,000 records must not replot per record). The
// current-value labels show the last record, as appending it live would have.
void LogPage::putOnChart(std::string_view log)
{
    converting_ = true;
    const int step = typedStep();
    core::Measurement last;
    last.values.fill(std::numeric_limits<float>::quiet_NaN());
    document_.load([&](core::Recording& recording) {
        core::putLogOnRecording(
            recording, log, step,
            [&last](core::PlainTime, const core::Measurement& sample) { last = sample; });
    });
    document_.showCurrentValues(last);
    converting_ = false;
    chartLog_.assign(log);
    chartStep_ = step;
}
