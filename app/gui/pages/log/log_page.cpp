#include "log_page.h"

#include <QEvent>
#include <QMessageBox>

#include <algorithm>

#include "core/helper.h"
#include "core/log_conversion.h"
#include "messages.h"
#include "prompts.h"
#include "recorder.h"
#include "ui_log_page.h"

LogPage::LogPage(DeviceAccess& device, StatusLine& status, TabAccess& tabs, Recorder& recorder,
                 QWidget* parent)
    : QWidget(parent),
      device_(device),
      status_(status),
      tabs_(tabs),
      recorder_(recorder),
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
    device.setCompletionHandler(core::CompletionId::ReadLog,
                                [this](const core::Completion& done) { onLogRead(done); });
    device.setCompletionHandler(core::CompletionId::ClearLog, [this](const core::Completion&) {
        status_.setStatusText(StatusPanel::Transfer, QStringLiteral("OK"));
    });
}

LogPage::~LogPage() = default;

void LogPage::transferFailed(core::CompletionId id)
{
    if (id == core::CompletionId::ReadLog) endRead();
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
    if (ui_->cbToGraph->isChecked() && recorder_.hasPoints(0) &&
        currentPrompts().ask(this, QMessageBox::Question, message(Message::ReadLogAnyway),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    recorder_.stop();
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
    if (currentPrompts().ask(this, QMessageBox::Warning, message(Message::DeleteLog),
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
    endRead();
    const auto* log = done.record<core::LogText>();
    if (!log) return;
    ui_->LogMemo->setPlainText(QString::fromUtf8(log->text.data(), qsizetype(log->text.size())));
    if (ui_->cbToGraph->isChecked()) putOnChart(log->text);
}

void LogPage::endRead()
{
    tabs_.setTabEnabled(LogTab, true);
    ui_->LogProgressBar->hide();
}

// The log replaces the recording as a bulk load does: the points go to the series in one move
// and the chart fits itself once (a log of 100,000 records must not replot per record).
void LogPage::putOnChart(std::string_view log)
{
    recorder_.clear();
    core::PointSink& sink = recorder_.loadSink();
    const QByteArray step = ui_->edLogDt->text().toUtf8();
    core::putLogOnRecording(recorder_.store(), log,
                            core::logStep({step.constData(), std::size_t(step.size())}),
                            [&sink](core::PlainTime x, const core::Measurement& sample) {
                                sink.addSample(x, core::widened(sample));
                            });
    recorder_.finishLoad();
    recorder_.setModified(true);
}
