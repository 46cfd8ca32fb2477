// SPDX-License-Identifier: GPL-3.0-or-later
#include "calculator_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "calibration_report.h"
#include "calibration_table.h"
#include "certificate_dialog.h"
#include "core/base/atomic_file.h"
#include "core/base/ini_file.h"
#include "core/base/numbers.h"
#include "lab_panel.h"
#include "messages.h"
#include "prompts.h"
#include "residual_plot.h"
#include "standards_dialog.h"
#include "standards_register.h"
#include "ui_calculator_window.h"
#include "window_placement.h"

namespace {

constexpr char placementSection[] = "CalcFrm";
constexpr int errorPanelWidth = 180;
constexpr int copiedPanelMinimumWidth = 50;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::filesystem::path toPath(const QString& name)
{
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

}  // namespace

CalculatorWindow::CalculatorWindow(const core::IniFile& ini, QWidget* parent)
    : QMainWindow(parent, Qt::Window), ui_(std::make_unique<Ui::CalculatorWindow>())
{
    ui_->setupUi(this);

    errorPanel_ = new QLabel(this);
    errorPanel_->setObjectName(QStringLiteral("ErrorPanel"));
    errorPanel_->setFixedWidth(errorPanelWidth);
    copiedPanel_ = new QLabel(this);
    copiedPanel_->setObjectName(QStringLiteral("CopiedPanel"));
    copiedPanel_->setMinimumWidth(copiedPanelMinimumWidth);
    statusBar()->addWidget(errorPanel_);
    statusBar()->addWidget(copiedPanel_, 1);

    const std::pair<QAction*, const char*> buttons[] = {
        {ui_->OpenAction, "OpenBtn"},     {ui_->SaveBtnAction, "SaveBtn"},
        {ui_->CalcAction, "CalcBtn"},     {ui_->ErrorAction, "ErrorBtn"},
        {ui_->ReportAction, "ReportBtn"}, {ui_->CertificateAction, "CertificateBtn"},
    };
    for (const auto& [action, name] : buttons)
        if (QWidget* button = ui_->ToolBar->widgetForAction(action))
            button->setObjectName(QLatin1String(name));
    addAction(ui_->SaveAction);
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("CloseAction"));
    escape->setShortcut(Qt::Key_Escape);
    addAction(escape);
    connect(escape, &QAction::triggered, this, &QWidget::close);
    // Ctrl+W closes a tool window, as everywhere on the desktop (it only hides, as Escape).
    auto* closeKey = new QAction(this);
    closeKey->setObjectName(QStringLiteral("CloseWindowAction"));
    closeKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    addAction(closeKey);
    connect(closeKey, &QAction::triggered, this, &QWidget::close);

    connect(ui_->OpenAction, &QAction::triggered, this, &CalculatorWindow::onOpen);
    connect(ui_->SaveAction, &QAction::triggered, this, &CalculatorWindow::onSave);
    connect(ui_->SaveBtnAction, &QAction::triggered, this, &CalculatorWindow::onSaveAs);
    connect(ui_->CalcAction, &QAction::triggered, this, &CalculatorWindow::onCalculate);
    connect(ui_->ErrorAction, &QAction::triggered, this, &CalculatorWindow::onError);
    connect(ui_->ReportAction, &QAction::triggered, this, &CalculatorWindow::onReport);
    connect(ui_->CertificateAction, &QAction::triggered, this, &CalculatorWindow::onCertificate);
    connect(ui_->Copy1Btn, &QPushButton::clicked, this, [this] { onReadChannel(0); });
    connect(ui_->Copy2Btn, &QPushButton::clicked, this, [this] { onReadChannel(1); });
    connect(ui_->Write1Btn, &QPushButton::clicked, this, [this] { onWriteChannel(0); });
    connect(ui_->Write2Btn, &QPushButton::clicked, this, [this] { onWriteChannel(1); });
    connect(ui_->rbTemp, &QRadioButton::toggled, ui_->Grid,
            &CalibrationTable::setTemperatureSource);

    // The lab's tabs below the plot.
    lab_ = new LabPanel(this);
    ui_->TableSplitter->addWidget(lab_->tabs());
    connect(lab_, &LabPanel::standardChosen, this, [this] { applyStandard(0); });
    connect(lab_, &LabPanel::referenceResistanceEdited, this, &CalculatorWindow::applyStandard);
    connect(lab_, &LabPanel::sensorChanged, this, &CalculatorWindow::showHistory);
    connect(lab_, &LabPanel::standardsRequested, this, &CalculatorWindow::onStandards);

    ui_->TableSplitter->setStretchFactor(0, 3);
    ui_->TableSplitter->setStretchFactor(1, 1);
    ui_->TableSplitter->setStretchFactor(2, 2);
    setFactorChannels(nullptr);
    laboratory_ = core::readLaboratory(ini);
    restoreWindowPlacement(*this, ini, placementSection);
}

CalculatorWindow::~CalculatorWindow() = default;

CalibrationTable* CalculatorWindow::table() const
{
    return ui_->Grid;
}

ResidualPlot* CalculatorWindow::residualPlot() const
{
    return ui_->ResidualChart;
}

bool CalculatorWindow::takesTemperatures() const
{
    return ui_->rbTemp->isChecked();
}

int CalculatorWindow::pointCapacity() const
{
    return core::CalibrationSheet::rows;
}

bool CalculatorWindow::holdsPoints() const
{
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row)
        for (const int column :
             {core::CalibrationSheet::standardColumn, core::CalibrationSheet::readingColumn})
            if (!ui_->Grid->text(row, column).trimmed().isEmpty()) return true;
    return false;
}

void CalculatorWindow::replacePoints(const std::vector<CalibrationPoint>& points,
                                     const std::string& standardId)
{
    core::CalibrationSheet content = sheet();
    for (auto& row : content.table) row.fill({});
    const int readingDecimals = takesTemperatures() ? 5 : 6;
    const int count = std::min<int>(static_cast<int>(points.size()), pointCapacity());
    lab_->clearRows();
    // Uncertainties in mK to 0.1 µK: the readout's resolution is a few µK.
    const auto millikelvin = [](double kelvin) {
        return kelvin > 0 ? core::formatFixed(kelvin * 1000, 4) : std::string();
    };
    for (int i = 0; i < count; ++i) {
        const CalibrationPoint& point = points[static_cast<std::size_t>(i)];
        content.cell(i + 1, core::CalibrationSheet::standardColumn) =
            core::formatFixed(std::fabs(point.standard) < 0.5e-5 ? 0.0 : point.standard, 5);
        content.cell(i + 1, core::CalibrationSheet::readingColumn) =
            core::formatFixed(point.reading, readingDecimals);
        core::LabRow row;
        if (std::isfinite(point.referenceResistance))
            row.referenceResistance = core::formatFixed(point.referenceResistance, 6);
        row.statistical = millikelvin(point.uncertainty.statistical);
        row.resolution = millikelvin(point.uncertainty.resolution);
        row.reference = millikelvin(point.uncertainty.reference);
        lab_->setRow(i + 1, row);
    }
    lab_->selectStandard(QString::fromStdString(standardId));
    setSheet(content);
    ui_->ResidualChart->clearResiduals();
    setStatusText(0, {});
    setStatusText(1, {});
    showCalculator();
}

void CalculatorWindow::setFactorChannels(FactorChannels* channels)
{
    channels_ = channels;
    for (QPushButton* button : {ui_->Copy1Btn, ui_->Copy2Btn, ui_->Write1Btn, ui_->Write2Btn})
        button->setEnabled(channels != nullptr);
    retranslate();
}

void CalculatorWindow::setSerialSource(std::function<QString()> serial)
{
    serial_ = std::move(serial);
}

void CalculatorWindow::setStandards(StandardsRegister* standards)
{
    standards_ = standards;
    lab_->setStandards(standards);
}

void CalculatorWindow::setDataFolder(std::filesystem::path folder)
{
    dataFolder_ = std::move(folder);
    showHistory();
}

void CalculatorWindow::setClock(const core::Clock& clock)
{
    clock_ = &clock;
}

void CalculatorWindow::storeLaboratory(core::IniFile& ini) const
{
    core::writeLaboratory(ini, laboratory_);
}

void CalculatorWindow::showCalculator()
{
    show();
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void CalculatorWindow::storePlacement(core::IniFile& ini) const
{
    saveWindowPlacement(*this, ini, placementSection);
}

void CalculatorWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Columns 2 and 3 share the table's width once, when it is first laid out.
    if (!columnsFitted_) {
        columnsFitted_ = true;
        ui_->Grid->fitColumnWidths();
    }
}

std::array<QLineEdit*, 4> CalculatorWindow::oldFactorEdits() const
{
    return {ui_->edOldR0, ui_->edOldA, ui_->edOldB, ui_->edOldC};
}

std::array<QLineEdit*, 4> CalculatorWindow::newFactorEdits() const
{
    return {ui_->edNewR0, ui_->edNewA, ui_->edNewB, ui_->edNewC};
}

core::CalibrationSheet CalculatorWindow::sheet() const
{
    core::CalibrationSheet sheet;
    sheet.temperatureSource = ui_->rbTemp->isChecked();
    for (std::size_t i = 0; i < 4; ++i) {
        sheet.oldFactors[i] = oldFactorEdits()[i]->text().toStdString();
        sheet.newFactors[i] = newFactorEdits()[i]->text().toStdString();
    }
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row)
        for (int column = 1; column <= core::CalibrationSheet::columns; ++column)
            sheet.cell(row, column) = ui_->Grid->text(row, column).toStdString();
    return sheet;
}

void CalculatorWindow::setSheet(const core::CalibrationSheet& sheet)
{
    (sheet.temperatureSource ? ui_->rbTemp : ui_->rbResist)->setChecked(true);
    for (std::size_t i = 0; i < 4; ++i) {
        oldFactorEdits()[i]->setText(fromUtf8(sheet.oldFactors[i]));
        newFactorEdits()[i]->setText(fromUtf8(sheet.newFactors[i]));
    }
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row)
        for (int column = 1; column <= core::CalibrationSheet::columns; ++column)
            ui_->Grid->setText(row, column, fromUtf8(sheet.cell(row, column)));
    ui_->Grid->viewport()->update();
}

core::CalibrationExtras CalculatorWindow::extras() const
{
    return lab_->extras();
}

void CalculatorWindow::setExtras(const core::CalibrationExtras& extras)
{
    lab_->setExtras(extras);
    lab_->clearResults();
    showHistory();
}

QString CalculatorWindow::statusText(int panel) const
{
    return (panel == 0 ? errorPanel_ : copiedPanel_)->text();
}

void CalculatorWindow::setStatusText(int panel, const QString& text)
{
    (panel == 0 ? errorPanel_ : copiedPanel_)->setText(text);
}

// --- Calculate and Error ---

void CalculatorWindow::showFocus(const core::CalculationFocus& focus)
{
    using Target = core::CalculationFocus::Target;
    switch (focus.target) {
        case Target::Cell:
            ui_->Grid->goTo(focus.row, focus.column);
            ui_->Grid->setFocus();
            break;
        case Target::OldFactor:
            oldFactorEdits().at(static_cast<std::size_t>(focus.factor))->setFocus();
            break;
        case Target::NewFactor:
            newFactorEdits().at(static_cast<std::size_t>(focus.factor))->setFocus();
            break;
        case Target::None:
            break;
    }
}

void CalculatorWindow::showResult(const core::CalculationResult& result,
                                  const core::CalibrationSheet& sheet)
{
    using Status = core::CalculationStatus;
    // The new factors and column 4 as the calculation left them (emptied when it failed).
    for (std::size_t i = 0; i < 4; ++i) newFactorEdits()[i]->setText(fromUtf8(sheet.newFactors[i]));
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row)
        ui_->Grid->setText(row, CalibrationTable::errorColumn,
                           fromUtf8(sheet.cell(row, core::CalibrationSheet::errorColumn)));
    ui_->Grid->viewport()->update();
    if (!result.clipboard.empty()) {
        QApplication::clipboard()->setText(fromUtf8(result.clipboard));
        setStatusText(1, message(CalculatorMessage::FactorsCopied));
    }
    switch (result.status) {
        case Status::Ok:
            setStatusText(
                0, fromUtf8(core::formatMaxError(message(CalculatorMessage::MaxError).toStdString(),
                                                 result.maxError, result.maxErrorRow)));
            ui_->ResidualChart->setResiduals(result.errors, core::excludedPointErrors(sheet));
            break;
        case Status::FitFailed:
            ui_->ResidualChart->clearResiduals();
            showMessage(this, QMessageBox::Warning,
                        tr("No factors could be fitted to these points.") + QStringLiteral("\n\n") +
                            fromUtf8(result.detail));
            break;
        case Status::NoTemperature:
            ui_->ResidualChart->clearResiduals();
            showFocus(result.focus);
            showMessage(this, QMessageBox::Warning, noTemperatureText(result.focus.row));
            break;
        case Status::NotANumber:
        case Status::NotEnoughData:
            break;
    }
}

bool CalculatorWindow::stoppedUnchanged(const core::CalculationResult& result)
{
    if (result.status == core::CalculationStatus::NotANumber) {
        showFocus(result.focus);
        showMessage(this, QMessageBox::Warning, message(CalculatorMessage::NotANumber));
        return true;
    }
    if (result.status == core::CalculationStatus::NotEnoughData) {
        showMessage(this, QMessageBox::Warning, message(CalculatorMessage::NotEnoughData));
        return true;
    }
    return false;
}

QString CalculatorWindow::noTemperatureText(int row)
{
    return tr("The new factors give no temperature for the reading in row %1.").arg(row);
}

void CalculatorWindow::onCalculate()
{
    core::CalibrationSheet sheet = this->sheet();
    const core::CalibrationExtras extras = this->extras();
    // With the Callendar-van Dusen model unweighted this is the calculator's own Calculate.
    const core::LabCalculation lab =
        core::calculateLab(sheet, extras, lab_->standard(), clock_->wallNow());
    const core::CalculationResult& result = lab.calculation;
    if (stoppedUnchanged(result)) return;
    for (QLineEdit* edit : newFactorEdits()) edit->clear();
    setStatusText(1, {});
    setStatusText(0, {});
    showResult(result, sheet);
    showLab(lab, extras.settings);
    pause();
}

void CalculatorWindow::onError()
{
    core::CalibrationSheet sheet = this->sheet();
    const core::CalibrationExtras extras = this->extras();
    const core::LabCalculation lab =
        core::reportLab(sheet, extras, lab_->standard(), clock_->wallNow());
    const core::CalculationResult& result = lab.calculation;
    if (stoppedUnchanged(result)) return;
    setStatusText(0, {});
    showResult(result, sheet);
    showLab(lab, extras.settings);
    pause();
}

void CalculatorWindow::showLab(const core::LabCalculation& lab, const core::LabSettings& settings)
{
    if (!lab.calculation.ok()) {
        lab_->clearResults();
        return;
    }
    if (settings.model == core::FitModel::Its90 && !lab.coefficientsText.empty())
        lab_->setCoefficients(fromUtf8(lab.coefficientsText));
    lab_->showCalculation(lab, settings);
    if (lab.evaluated && lab.fit.ok) ui_->ResidualChart->setUncertaintyBand(lab.fit);
    // The calculator's factors stand; the user learns why the weighted ones do not.
    if (settings.weighted && !lab.error.empty())
        showMessage(this, QMessageBox::Warning,
                    tr("The weighted fit could not be made: the new factors are the unweighted "
                       "ones.") +
                        QStringLiteral("\n\n") + fromUtf8(lab.error));
}

void CalculatorWindow::applyStandard(int row)
{
    const core::ReferenceStandard* standard = lab_->standard();
    if (!standard) return;
    core::CalibrationSheet sheet = this->sheet();
    core::CalibrationExtras extras = this->extras();
    if (row > 0)
        for (int other = 1; other <= core::CalibrationSheet::rows; ++other)
            if (other != row) extras.row(other).referenceResistance.clear();
    const std::vector<int> failed = core::applyStandard(sheet, extras, *standard);
    const double u = core::standardUncertainty(*standard);
    for (int r = 1; r <= core::CalibrationSheet::rows; ++r) {
        if (extras.row(r).referenceResistance.empty()) continue;
        ui_->Grid->setText(r, core::CalibrationSheet::standardColumn,
                           fromUtf8(sheet.cell(r, core::CalibrationSheet::standardColumn)));
        // The standard's certificate is part of the point's uncertainty.
        core::LabRow values = lab_->row(r);
        if (values.reference.empty() && u > 0) {
            values.reference = core::formatFixed(u * 1000, 4);
            lab_->setRow(r, values);
        }
    }
    ui_->Grid->viewport()->update();
    if (!failed.empty()) {
        QStringList rows;
        for (const int r : failed) rows << QString::number(r);
        setStatusText(1, tr("No t std from the reference resistance in rows %1")
                             .arg(rows.join(QStringLiteral(", "))));
    }
}

void CalculatorWindow::pause() const
{
    if (pauseMs_ > 0) QThread::msleep(static_cast<unsigned long>(pauseMs_));
}

// --- factors of the calibration page's channels ---

void CalculatorWindow::onReadChannel(int channel)
{
    if (!channels_ || channel < 0 || channel >= FactorChannels::channelCount) return;
    const FactorTexts texts = channels_->channelFactors(channel);
    for (std::size_t i = 0; i < 4; ++i) oldFactorEdits()[i]->setText(texts[i]);
}

void CalculatorWindow::onWriteChannel(int channel)
{
    if (!channels_ || channel < 0 || channel >= FactorChannels::channelCount) return;
    FactorTexts texts;
    for (std::size_t i = 0; i < 4; ++i) texts[i] = newFactorEdits()[i]->text();
    channels_->setChannelFactors(channel, texts);
    // The factors go to a channel: the sensor's history keeps them, with its as-found errors.
    core::CalibrationSheet sheet = this->sheet();
    core::CalibrationExtras extras = this->extras();
    extras.settings.model = extras.settings.model == core::FitModel::Its90 ? core::FitModel::Cvd
                                                                           : extras.settings.model;
    const core::LabCalculation lab =
        core::reportLab(sheet, extras, lab_->standard(), clock_->wallNow());
    if (keepInHistory(lab, this->sheet(), "channel " + std::to_string(channel + 1)))
        setStatusText(1, tr("Kept in the history of %1").arg(lab_->sensorId()));
}

bool CalculatorWindow::keepInHistory(const core::LabCalculation& lab,
                                     const core::CalibrationSheet& sheet, const std::string& event)
{
    const core::CalibrationExtras extras = this->extras();
    if (dataFolder_.empty() || extras.certificate.sensorId.empty()) return false;
    const auto path = core::historyFile(dataFolder_);
    const core::WriteResult kept =
        core::appendHistory(path, core::historyEntry(lab, sheet, extras, event, clock_->wallNow()));
    if (!kept.ok) {
        showMessage(this, QMessageBox::Warning,
                    tr("The calibration could not be kept in the history %1.")
                            .arg(QString::fromStdString(path.string())) +
                        QStringLiteral("\n\n") + QString::fromLocal8Bit(kept.error.c_str()));
        return false;
    }
    showHistory();
    return true;
}

std::vector<core::HistoryEntry> CalculatorWindow::history() const
{
    if (dataFolder_.empty()) return {};
    return core::loadHistory(core::historyFile(dataFolder_)).entries;
}

void CalculatorWindow::showHistory()
{
    lab_->showHistory(core::historyOf(history(), lab_->sensorId().toStdString()));
}

void CalculatorWindow::onCertificate()
{
    CertificateDialog dialog(extras().certificate, laboratory_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    core::CertificateInfo certificate = dialog.certificate();
    // The sensor and the class are the calculator's own controls.
    const core::CertificateInfo current = extras().certificate;
    certificate.sensorId = current.sensorId;
    certificate.iecClass = current.iecClass;
    certificate.iecElement = current.iecElement;
    lab_->setCertificate(certificate);
    laboratory_ = dialog.laboratory();
}

void CalculatorWindow::onStandards()
{
    if (!standards_) return;
    if (StandardsDialog::edit(*standards_, lab_->standardId(), this)) applyStandard(0);
}

// --- .clb files ---

void CalculatorWindow::onOpen()
{
    const QString name = currentPrompts().openFileName(
        this, {tr("Open calibration file"), tr("Calibration files (*.clb);;All files (*)"),
               QStringLiteral("clb"), fileName_, false, documentsFolder()});
    if (name.isEmpty()) return;
    openFile(name);
}

bool CalculatorWindow::openFile(const QString& name)
{
    // What comes before a bad line stays applied, as the file's lines are read in order.
    core::CalibrationSheet sheet = this->sheet();
    const core::ClbLoadResult result = core::loadClb(toPath(name), sheet);
    setSheet(sheet);
    ui_->ResidualChart->clearResiduals();
    if (!result.ok()) {
        QString text = message(CalculatorMessage::CalibrationLoadFailed);
        if (result.status == core::ClbStatus::ReadError)
            text += QStringLiteral("\n\n") + QString::fromLocal8Bit(result.message.c_str());
        showMessage(this, QMessageBox::Critical, text);
        return false;
    }
    // What the lab added beside the file, when it has a .clbx; a .clb alone has none.
    core::CalibrationExtras extras;
    std::string error;
    if (!core::loadExtras(core::extrasPath(toPath(name)), extras, error))
        showMessage(this, QMessageBox::Warning,
                    tr("The file beside it with the reference, uncertainties and report texts "
                       "could not be read; the table is loaded without them.") +
                        QStringLiteral("\n\n") + QString::fromLocal8Bit(error.c_str()));
    setExtras(extras);
    fileName_ = name;
    updateCaption();
    ui_->Grid->setFocus();
    emit fileUsed(name);
    return true;
}

bool CalculatorWindow::onSave()
{
    if (fileName_.isEmpty()) return onSaveAs();
    return saveTo(fileName_);
}

bool CalculatorWindow::onSaveAs()
{
    const QString name = currentPrompts().saveFileName(
        this, {tr("Save calibration to file"), tr("Calibration files (*.clb);;All files (*)"),
               QStringLiteral("clb"), fileName_, true, documentsFolder()});
    activateWindow();
    if (name.isEmpty()) return false;
    return saveTo(name);
}

bool CalculatorWindow::saveTo(const QString& name)
{
    // Written through a temporary file: a failed save keeps the previous file whole.
    const core::WriteResult result = core::saveClb(sheet(), toPath(name));
    if (!result.ok) {
        showMessage(this, QMessageBox::Critical,
                    tr("The calibration data could not be saved to %1.").arg(name) +
                        QStringLiteral("\n\n") + QString::fromLocal8Bit(result.error.c_str()));
        return false;
    }
    // The lab's additions go beside it: the .clb stays what the calculator always wrote.
    const auto besideIt = core::extrasPath(toPath(name));
    const core::WriteResult extras = core::saveExtras(this->extras(), besideIt);
    if (!extras.ok) {
        showMessage(this, QMessageBox::Critical,
                    tr("The reference, uncertainties and report texts could not be saved to %1.")
                            .arg(QString::fromStdString(besideIt.string())) +
                        QStringLiteral("\n\n") + QString::fromLocal8Bit(extras.error.c_str()));
        return false;
    }
    fileName_ = name;
    updateCaption();
    emit fileUsed(name);
    return true;
}

// --- the report ---

void CalculatorWindow::onReport()
{
    // The report measures the new factors as they stand, like Error, without touching the
    // table.
    core::ReportContent content;
    content.sheet = sheet();
    content.extras = extras();
    const core::PlainTime now = clock_->wallNow();
    content.calculation = core::reportLab(content.sheet, content.extras, lab_->standard(), now);
    const core::CalculationResult& errors = content.calculation.calculation;
    if (stoppedUnchanged(errors)) return;
    if (errors.status == core::CalculationStatus::NoTemperature) {
        showFocus(errors.focus);
        showMessage(this, QMessageBox::Warning, noTemperatureText(errors.focus.row));
        return;
    }
    if (errors.status == core::CalculationStatus::FitFailed) {
        showMessage(this, QMessageBox::Warning, fromUtf8(errors.detail));
        return;
    }
    core::CertificateInfo& certificate = content.extras.certificate;
    if (certificate.readoutSerial.empty() && serial_)
        certificate.readoutSerial = serial_().toStdString();
    const std::vector<core::HistoryEntry> entries = history();
    content.reportNumber = certificate.reportNumber.empty()
                               ? core::nextReportNumber(entries, laboratory_.reportPrefix, now)
                               : certificate.reportNumber;
    content.issued = now;
    content.laboratory = laboratory_;
    content.history = core::historyOf(entries, certificate.sensorId);

    QString suggested;
    if (!fileName_.isEmpty()) {
        const QFileInfo clb(fileName_);
        suggested = clb.path() + QLatin1Char('/') + clb.completeBaseName() + QStringLiteral(".pdf");
    }
    const QString name = currentPrompts().saveFileName(
        this, {tr("Save calibration report"), tr("PDF files (*.pdf);;All files (*)"),
               QStringLiteral("pdf"), suggested, true, documentsFolder()});
    activateWindow();
    if (name.isEmpty()) return;

    std::string error;
    if (!saveCalibrationReport(content, toPath(name), error)) {
        showMessage(this, QMessageBox::Critical,
                    tr("The report could not be saved to %1.").arg(name) + QStringLiteral("\n\n") +
                        QString::fromLocal8Bit(error.c_str()));
        return;
    }
    keepInHistory(content.calculation, content.sheet, "report " + content.reportNumber);
    setStatusText(1, tr("Report %1 written").arg(fromUtf8(content.reportNumber)));
}

// --- language ---

void CalculatorWindow::updateCaption()
{
    QString caption = message(CalculatorMessage::FactorsTitle);
    if (!fileName_.isEmpty())
        caption += QStringLiteral(" [") + QFileInfo(fileName_).fileName() + QLatin1Char(']');
    setWindowTitle(caption);
}

void CalculatorWindow::retranslate()
{
    // The tool bar is the window's only way to its commands: its buttons carry the mnemonics
    // of their actions' texts (the icon text a tool button shows drops them otherwise).
    for (QAction* action : ui_->ToolBar->actions())
        if (!action->isSeparator()) action->setIconText(action->text());
    updateCaption();
    ui_->Grid->setTemperatureSource(ui_->rbTemp->isChecked());
    const QString reason = tr("Available with the calibration page");
    for (QPushButton* button : {ui_->Copy1Btn, ui_->Copy2Btn, ui_->Write1Btn, ui_->Write2Btn})
        button->setToolTip(channels_ ? QString() : reason);
}

void CalculatorWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        retranslate();
        setStatusText(0, {});
        setStatusText(1, {});
    }
    QMainWindow::changeEvent(event);
}
