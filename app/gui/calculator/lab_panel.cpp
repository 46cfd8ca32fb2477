// SPDX-License-Identifier: GPL-3.0-or-later
#include "lab_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>

#include <cmath>
#include <map>

#include "calibration_report.h"
#include "core/base/numbers.h"
#include "standards_register.h"

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A number for the user to read, with the user's decimal separator; "-" for none.
QString local(double value, int decimals)
{
    if (!std::isfinite(value)) return QStringLiteral("-");
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    return fromUtf8(core::formatFixed(value, decimals, 0, core::localFormat().decimalSeparator));
}

QString significant(double value, int digits)
{
    if (!std::isfinite(value)) return QStringLiteral("-");
    return fromUtf8(core::formatGeneral(value, digits, core::localFormat().decimalSeparator));
}

QLabel* label(QWidget* parent)
{
    return new QLabel(parent);
}

}  // namespace

LabPanel::LabPanel(QWidget* parent) : QObject(parent)
{
    tabs_ = new QTabWidget(parent);
    tabs_->setObjectName(QStringLiteral("LabTabs"));
    group_ = new QWidget(tabs_);
    group_->setObjectName(QStringLiteral("LabSettings"));
    standardLabel_ = label(group_);
    standardCombo_ = new QComboBox(group_);
    standardCombo_->setObjectName(QStringLiteral("cbStandard"));
    // The window keeps its size whatever the items say: long ones show in the popup.
    standardCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    standardCombo_->setMinimumContentsLength(12);
    standardsButton_ = new QPushButton(group_);
    standardsButton_->setObjectName(QStringLiteral("StandardsBtn"));
    standardsButton_->setEnabled(false);  // until a register is given
    sensorLabel_ = label(group_);
    sensorEdit_ = new QLineEdit(group_);
    sensorEdit_->setObjectName(QStringLiteral("edSensorId"));
    modelLabel_ = label(group_);
    modelCombo_ = new QComboBox(group_);
    modelCombo_->setObjectName(QStringLiteral("cbModel"));
    modelCombo_->addItems({QString(), QString(), QString()});
    modelCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    modelCombo_->setMinimumContentsLength(14);
    weighted_ = new QCheckBox(group_);
    weighted_->setObjectName(QStringLiteral("chkWeighted"));
    subrangeLabel_ = label(group_);
    subrangeCombo_ = new QComboBox(group_);
    subrangeCombo_->setObjectName(QStringLiteral("cbSubrange"));
    for (const core::Its90Subrange& range : core::its90Subranges())
        subrangeCombo_->addItem(QStringLiteral("%1: %2 … %3 °C")
                                    .arg(range.number)
                                    .arg(fromUtf8(core::formatGeneral(range.low, 7)),
                                         fromUtf8(core::formatGeneral(range.high, 7))),
                                range.number);
    subrangeCombo_->setCurrentIndex(6);
    subrangeCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    subrangeCombo_->setMinimumContentsLength(12);
    rtpwLabel_ = label(group_);
    rtpwEdit_ = new QLineEdit(group_);
    rtpwEdit_->setObjectName(QStringLiteral("edRtpw"));
    coefficientsLabel_ = label(group_);
    coefficientsEdit_ = new QLineEdit(group_);
    coefficientsEdit_->setObjectName(QStringLiteral("edCoefficients"));
    iecLabel_ = label(group_);
    iecClass_ = new QComboBox(group_);
    iecClass_->setObjectName(QStringLiteral("cbIecClass"));
    iecClass_->addItems({QString(), QStringLiteral("AA"), QStringLiteral("A"), QStringLiteral("B"),
                         QStringLiteral("C")});
    iecElement_ = new QComboBox(group_);
    iecElement_->setObjectName(QStringLiteral("cbIecElement"));
    iecElement_->addItems({QString(), QString()});

    // Each label names its field (Alt with its letter goes there).
    standardLabel_->setBuddy(standardCombo_);
    sensorLabel_->setBuddy(sensorEdit_);
    modelLabel_->setBuddy(modelCombo_);
    subrangeLabel_->setBuddy(subrangeCombo_);
    rtpwLabel_->setBuddy(rtpwEdit_);
    coefficientsLabel_->setBuddy(coefficientsEdit_);
    iecLabel_->setBuddy(iecClass_);

    // The ITS-90 rows only for an SPRT.
    auto* grid = new QGridLayout(group_);
    grid->setVerticalSpacing(3);
    grid->addWidget(standardLabel_, 0, 0);
    grid->addWidget(standardCombo_, 0, 1, 1, 2);
    grid->addWidget(standardsButton_, 0, 3);
    grid->addWidget(sensorLabel_, 1, 0);
    grid->addWidget(sensorEdit_, 1, 1, 1, 3);
    grid->addWidget(modelLabel_, 2, 0);
    grid->addWidget(modelCombo_, 2, 1, 1, 2);
    grid->addWidget(weighted_, 2, 3);
    grid->addWidget(subrangeLabel_, 3, 0);
    grid->addWidget(subrangeCombo_, 3, 1);
    grid->addWidget(rtpwLabel_, 3, 2);
    grid->addWidget(rtpwEdit_, 3, 3);
    grid->addWidget(coefficientsLabel_, 4, 0);
    grid->addWidget(coefficientsEdit_, 4, 1, 1, 3);
    grid->addWidget(iecLabel_, 5, 0);
    grid->addWidget(iecClass_, 5, 1);
    grid->addWidget(iecElement_, 5, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(6, 1);

    points_ = new QTableWidget(core::CalibrationSheet::rows, pointsColumnCount, tabs_);
    points_->setObjectName(QStringLiteral("LabPointsGrid"));
    points_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int row = 0; row < core::CalibrationSheet::rows; ++row)
        for (int column = 0; column < pointsColumnCount; ++column) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (column >= TotalColumn) item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            points_->setItem(row, column, item);
        }
    results_ = new QTextBrowser(tabs_);
    results_->setObjectName(QStringLiteral("LabResults"));
    checks_ = new QListWidget(tabs_);
    checks_->setObjectName(QStringLiteral("LabChecks"));
    checks_->setWordWrap(true);
    history_ = new QTableWidget(0, 5, tabs_);
    history_->setObjectName(QStringLiteral("LabHistory"));
    history_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_->verticalHeader()->setVisible(false);
    history_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (QWidget* page : {group_, static_cast<QWidget*>(points_), static_cast<QWidget*>(results_),
                          static_cast<QWidget*>(checks_), static_cast<QWidget*>(history_)})
        tabs_->addTab(page, QString());

    connect(standardCombo_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) emit standardChosen();
    });
    connect(standardsButton_, &QPushButton::clicked, this, &LabPanel::standardsRequested);
    connect(sensorEdit_, &QLineEdit::editingFinished, this, &LabPanel::sensorChanged);
    connect(modelCombo_, &QComboBox::currentIndexChanged, this, &LabPanel::showModel);
    connect(points_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_) return;
        if (item->column() <= StandardColumn) updateTotal(item->row());
        if (item->column() == ReferenceColumn) emit referenceResistanceEdited(item->row() + 1);
    });
    group_->installEventFilter(this);
    fillStandards();
    retranslate();
    showModel();
}

void LabPanel::setStandards(StandardsRegister* standards)
{
    if (standards_) disconnect(standards_, nullptr, this, nullptr);
    standards_ = standards;
    if (standards_)
        connect(standards_, &StandardsRegister::changed, this, &LabPanel::fillStandards);
    standardsButton_->setEnabled(standards_ != nullptr);
    fillStandards();
}

void LabPanel::fillStandards()
{
    const QString chosen = standardId();
    filling_ = true;
    standardCombo_->clear();
    standardCombo_->addItem(tr("none: t std as entered"), QString());
    if (standards_)
        for (const core::ReferenceStandard& standard : standards_->standards())
            standardCombo_->addItem(fromUtf8(standard.id), fromUtf8(standard.id));
    const int index = standardCombo_->findData(chosen);
    standardCombo_->setCurrentIndex(index < 0 ? 0 : index);
    filling_ = false;
}

const core::ReferenceStandard* LabPanel::standard() const
{
    const QString id = standardId();
    return standards_ && !id.isEmpty() ? standards_->find(id) : nullptr;
}

QString LabPanel::standardId() const
{
    return standardCombo_->currentData().toString();
}

void LabPanel::selectStandard(const QString& id)
{
    filling_ = true;
    int index = standardCombo_->findData(id);
    if (index < 0 && !id.isEmpty()) {
        // A standard no longer in the register stays named, so that nothing is lost silently.
        standardCombo_->addItem(id + tr(" (not registered)"), id);
        index = standardCombo_->count() - 1;
    }
    standardCombo_->setCurrentIndex(index < 0 ? 0 : index);
    filling_ = false;
}

core::CalibrationExtras LabPanel::extras() const
{
    core::CalibrationExtras extras;
    core::LabSettings& settings = extras.settings;
    settings.standardId = standardId().toStdString();
    const int model = modelCombo_->currentIndex();
    settings.model = model == 1   ? core::FitModel::CvdWithoutC
                     : model == 2 ? core::FitModel::Its90
                                  : core::FitModel::Cvd;
    settings.weighted = weighted_->isChecked();
    settings.subrange = subrangeCombo_->currentData().toInt();
    settings.rtpw = rtpwEdit_->text().trimmed().toStdString();
    settings.coefficients = coefficientsEdit_->text().trimmed().toStdString();
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row) extras.row(row) = this->row(row);
    extras.certificate = certificate_;
    extras.certificate.sensorId = sensorEdit_->text().trimmed().toStdString();
    const int iec = iecClass_->currentIndex();
    extras.certificate.iecClass = iec == 1   ? core::IecClass::AA
                                  : iec == 2 ? core::IecClass::A
                                  : iec == 3 ? core::IecClass::B
                                  : iec == 4 ? core::IecClass::C
                                             : core::IecClass::None;
    extras.certificate.iecElement =
        iecElement_->currentIndex() == 1 ? core::IecElement::Film : core::IecElement::WireWound;
    return extras;
}

void LabPanel::setExtras(const core::CalibrationExtras& extras)
{
    const core::LabSettings& settings = extras.settings;
    selectStandard(fromUtf8(settings.standardId));
    modelCombo_->setCurrentIndex(settings.model == core::FitModel::CvdWithoutC ? 1
                                 : settings.model == core::FitModel::Its90     ? 2
                                                                               : 0);
    weighted_->setChecked(settings.weighted);
    const int subrange = subrangeCombo_->findData(settings.subrange);
    subrangeCombo_->setCurrentIndex(subrange < 0 ? 6 : subrange);
    rtpwEdit_->setText(fromUtf8(settings.rtpw));
    coefficientsEdit_->setText(fromUtf8(settings.coefficients));
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row) setRow(row, extras.row(row));
    setCertificate(extras.certificate);
}

core::LabRow LabPanel::row(int row) const
{
    const auto text = [&](int column) {
        return points_->item(row - 1, column)->text().trimmed().toStdString();
    };
    return {text(ReferenceColumn), text(StatisticalColumn), text(ResolutionColumn),
            text(StandardColumn)};
}

void LabPanel::setRow(int row, const core::LabRow& values)
{
    filling_ = true;
    points_->item(row - 1, ReferenceColumn)->setText(fromUtf8(values.referenceResistance));
    points_->item(row - 1, StatisticalColumn)->setText(fromUtf8(values.statistical));
    points_->item(row - 1, ResolutionColumn)->setText(fromUtf8(values.resolution));
    points_->item(row - 1, StandardColumn)->setText(fromUtf8(values.reference));
    filling_ = false;
    updateTotal(row - 1);
}

void LabPanel::clearRows()
{
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row) setRow(row, {});
    clearResults();
}

void LabPanel::setCertificate(const core::CertificateInfo& certificate)
{
    certificate_ = certificate;
    sensorEdit_->setText(fromUtf8(certificate.sensorId));
    const int iec = static_cast<int>(certificate.iecClass);
    iecClass_->setCurrentIndex(iec);
    iecElement_->setCurrentIndex(certificate.iecElement == core::IecElement::Film ? 1 : 0);
}

QString LabPanel::sensorId() const
{
    return sensorEdit_->text().trimmed();
}

void LabPanel::setCoefficients(const QString& text)
{
    coefficientsEdit_->setText(text);
}

void LabPanel::updateTotal(int row)
{
    const core::LabRow values = this->row(row + 1);
    const auto part = [](const std::string& text) {
        double value = 0;
        return core::parseCalibrationValue(text, value) && value >= 0 ? value : 0.0;
    };
    const double total =
        std::sqrt(std::pow(part(values.statistical), 2) + std::pow(part(values.resolution), 2) +
                  std::pow(part(values.reference), 2));
    filling_ = true;
    points_->item(row, TotalColumn)->setText(total > 0 ? local(total, 3) : QString());
    filling_ = false;
}

void LabPanel::clearResults()
{
    filling_ = true;
    for (int row = 0; row < core::CalibrationSheet::rows; ++row) {
        points_->item(row, DeltaColumn)->setText({});
        points_->item(row, NormalizedColumn)->setText({});
    }
    filling_ = false;
    results_->clear();
    checks_->clear();
}

void LabPanel::showCalculation(const core::LabCalculation& lab, const core::LabSettings& settings)
{
    clearResults();
    if (!lab.evaluated) {
        if (!lab.error.empty()) results_->setPlainText(fromUtf8(lab.error));
        return;
    }
    filling_ = true;
    for (const core::PointError& point : lab.asLeft)
        points_->item(point.row - 1, DeltaColumn)->setText(local(point.delta * 1000, 1));
    for (const core::PointResidual& point : lab.fit.residuals) {
        QTableWidgetItem* item = points_->item(point.row - 1, NormalizedColumn);
        item->setText(local(point.normalized, 2));
        // A point that does not fit stands out.
        QFont font = item->font();
        font.setBold(std::fabs(point.normalized) > core::outlierLimit);
        item->setFont(font);
    }
    filling_ = false;

    const core::FitEvaluation& fit = lab.fit;
    QString html =
        QStringLiteral("<p><b>%1</b></p>").arg(modelDescription(lab, settings).toHtmlEscaped());
    if (!fit.ok) {
        html += QStringLiteral("<p>%1</p>").arg(fromUtf8(lab.error).toHtmlEscaped());
        results_->setHtml(html);
    } else {
        html += QStringLiteral(
                    "<table cellspacing=\"0\" cellpadding=\"3\" "
                    "border=\"1\"><tr><th></th><th>%1</th><th>%2</th></tr>")
                    .arg(tr("value"), tr("u"));
        const std::vector<double> written =
            lab.written.kind == core::CalibrationCurve::Kind::Its90
                ? lab.written.its90.coefficients
                : std::vector<double>{lab.written.cvd.r0, lab.written.cvd.a, lab.written.cvd.b,
                                      lab.written.cvd.c};
        for (std::size_t i = 0; i < fit.names.size(); ++i) {
            const double value =
                i < written.size() && std::isfinite(written[i]) ? written[i] : fit.values[i];
            html +=
                QStringLiteral(
                    "<tr><td>%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td></tr>")
                    .arg(fromUtf8(fit.names[i]), significant(value, 7),
                         std::isfinite(fit.u[i]) ? significant(fit.u[i], 3) : tr("not fitted"));
        }
        html += QStringLiteral(
                    "</table><p>%1</p><table cellspacing=\"0\" cellpadding=\"3\" "
                    "border=\"1\"><tr><th></th>")
                    .arg(tr("Correlations:"));
        for (const std::string& name : fit.names)
            html += QStringLiteral("<th>%1</th>").arg(fromUtf8(name));
        html += QStringLiteral("</tr>");
        for (std::size_t i = 0; i < fit.names.size(); ++i) {
            html += QStringLiteral("<tr><th>%1</th>").arg(fromUtf8(fit.names[i]));
            for (std::size_t j = 0; j < fit.names.size(); ++j)
                html += QStringLiteral("<td align=\"right\">%1</td>")
                            .arg(local(fit.correlation(i, j), 3));
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table><p>") +
                tr("Degrees of freedom: %1; χ² = %2 (95 % limit %3)")
                    .arg(fit.dof)
                    .arg(significant(fit.chi2, 4), significant(fit.chi2Limit, 4))
                    .toHtmlEscaped() +
                QStringLiteral(
                    "</p><p><b>%1</b></p><table cellspacing=\"0\" cellpadding=\"3\" "
                    "border=\"1\"><tr><th>%2</th><th>%3</th><th></th></tr>")
                    .arg(tr("Expanded uncertainty of an interpolated temperature (k = 2)"),
                         tr("t, °C"), tr("U, mK"));
        for (const core::UncertaintyAt& at : core::uncertaintyProfile(fit))
            html +=
                QStringLiteral(
                    "<tr><td align=\"right\">%1</td><td align=\"right\">%2</td><td>%3</td></tr>")
                    .arg(significant(at.t, 8), local(2 * at.u * 1000, 1),
                         at.inside ? QString() : tr("beyond the points"));
        html += QStringLiteral("</table>");
        if (lab.iec.tolerance != core::IecClass::None)
            html += QStringLiteral("<p><b>%1</b></p><p><i>%2</i></p>")
                        .arg(iecStatement(lab.iec).toHtmlEscaped(), decisionRule().toHtmlEscaped());
        results_->setHtml(html);
    }
    for (const core::CalibrationWarning& warning : lab.warnings)
        checks_->addItem(warningMessage(warning));
    if (lab.warnings.empty()) checks_->addItem(tr("No warnings."));
}

void LabPanel::showHistory(const std::vector<core::HistoryEntry>& entries)
{
    const std::vector<core::DriftPoint> drift = core::r0Drift(entries);
    history_->setRowCount(static_cast<int>(entries.size()));
    std::size_t next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const core::HistoryEntry& entry = entries[i];
        QString first, previous;
        if (next < drift.size() && drift[next].date == entry.date && drift[next].r0 == entry.r0) {
            first = local(drift[next].sinceFirst * 1000, 1);
            previous = i == 0 ? QString() : local(drift[next].sincePrevious * 1000, 1);
            ++next;
        }
        const QString cells[] = {fromUtf8(entry.date), fromUtf8(entry.event), local(entry.r0, 5),
                                 first, previous};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment((column >= 2 ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
            history_->setItem(static_cast<int>(i), column, item);
        }
    }
}

QString LabPanel::resultsText() const
{
    return results_->toPlainText();
}

QStringList LabPanel::checks() const
{
    QStringList texts;
    for (int i = 0; i < checks_->count(); ++i) texts << checks_->item(i)->text();
    return texts;
}

void LabPanel::showModel()
{
    const bool its90 = modelCombo_->currentIndex() == 2;
    for (QWidget* widget :
         std::initializer_list<QWidget*>{subrangeLabel_, subrangeCombo_, rtpwLabel_, rtpwEdit_,
                                         coefficientsLabel_, coefficientsEdit_})
        widget->setVisible(its90);
}

void LabPanel::retranslate()
{
    standardLabel_->setText(tr("&Reference standard"));
    standardCombo_->setToolTip(
        tr("The reference channel's standard: t std from its resistance "
           "through its certificate"));
    if (standardCombo_->count() > 0) standardCombo_->setItemText(0, tr("none: t std as entered"));
    standardsButton_->setText(tr("St&andards..."));
    standardsButton_->setToolTip(tr("Edit the register of reference standards"));
    sensorLabel_->setText(tr("Sensor &ID"));
    sensorEdit_->setToolTip(tr("The sensor's calibrations are kept under this ID"));
    modelLabel_->setText(tr("&Model"));
    modelCombo_->setItemText(0, tr("Callendar-van Dusen"));
    modelCombo_->setItemText(1, tr("CVD: R0, A, B only (points at or above 0 °C)"));
    modelCombo_->setItemText(2, tr("ITS-90 (SPRT)"));
    weighted_->setText(tr("Wei&ghted fit"));
    weighted_->setToolTip(
        tr("The fit weighted by the points' uncertainties gives the new "
           "factors"));
    subrangeLabel_->setText(tr("Su&brange"));
    rtpwLabel_->setText(tr("R(TP&W), Ω"));
    coefficientsLabel_->setText(tr("Coe&fficients"));
    iecLabel_->setText(tr("IEC &60751 class"));
    iecClass_->setItemText(0, tr("not checked"));
    iecElement_->setItemText(0, tr("wire-wound"));
    iecElement_->setItemText(1, tr("film"));
    points_->setHorizontalHeaderLabels({tr("R ref, Ω"), tr("u stretch, mK"), tr("u readout, mK"),
                                        tr("u std, mK"), tr("u, mK"), tr("Δ, mK"), tr("Δ/u")});
    tabs_->setTabText(0, tr("Reference and model"));
    tabs_->setTabText(1, tr("Points"));
    tabs_->setTabText(2, tr("Uncertainty"));
    tabs_->setTabText(3, tr("Checks"));
    tabs_->setTabText(4, tr("History"));
    // What a screen reader names the pages and their lists by.
    tabs_->setAccessibleName(tr("Calibration"));
    points_->setAccessibleName(tr("Points"));
    results_->setAccessibleName(tr("Uncertainty"));
    checks_->setAccessibleName(tr("Checks"));
    history_->setAccessibleName(tr("History"));
    history_->setHorizontalHeaderLabels(
        {tr("Date"), tr("Calibration"), tr("R0, Ω"), tr("R0 drift, mK"), tr("since the last, mK")});
}

bool LabPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == group_ && event->type() == QEvent::LanguageChange) retranslate();
    return QObject::eventFilter(watched, event);
}
