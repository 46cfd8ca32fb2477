#include "calibration_report.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>

#include <algorithm>
#include <map>

#include "messages.h"
#include "residual_plot.h"

namespace {

// The report's texts, in the current language.
struct ReportTexts
{
    Q_DECLARE_TR_FUNCTIONS(CalibrationReport)
};

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Draws left to right in columns of given widths (millimetres), one line at a time.
class ReportPainter
{
public:
    ReportPainter(QPdfWriter& writer, QPainter& painter)
        : painter_(painter), mm_(writer.resolution() / 25.4), width_(writer.width() / mm_)
    {
    }

    double mm() const { return mm_; }
    double width() const { return width_; }
    double y() const { return y_; }
    void skip(double height) { y_ += height; }

    void setFont(double points, bool bold = false, bool italic = false)
    {
        QFont font = painter_.font();
        font.setPointSizeF(points);
        font.setBold(bold);
        font.setItalic(italic);
        painter_.setFont(font);
    }

    // One line of cells; `right` aligns every cell but the first to the right.
    void row(const QStringList& cells, const std::vector<double>& widths, double height,
             bool right = true)
    {
        double x = 0;
        for (qsizetype i = 0; i < cells.size() && i < static_cast<qsizetype>(widths.size()); ++i) {
            const QRectF box(x * mm_, y_ * mm_, widths[i] * mm_, height * mm_);
            const Qt::Alignment align =
                (right && i > 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            painter_.drawText(box.adjusted(mm_, 0, -mm_, 0), align, cells[i]);
            x += widths[i];
        }
        y_ += height;
    }

    void rule(double thickness = 0.2)
    {
        painter_.save();
        painter_.setPen(QPen(Qt::black, thickness * mm_));
        painter_.drawLine(QPointF(0, y_ * mm_), QPointF(width_ * mm_, y_ * mm_));
        painter_.restore();
    }

private:
    QPainter& painter_;
    double mm_;
    double width_;
    double y_ = 0;
};

}  // namespace

QByteArray calibrationReportPdf(const CalibrationReport& report, ResidualPlot& plot)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(18, 15, 18, 15), QPageLayout::Millimeter));
    writer.setTitle(ReportTexts::tr("Calibration report"));
    writer.setCreator(QStringLiteral("QevGraph"));
    QPainter painter(&writer);
    ReportPainter page(writer, painter);
    const core::CalibrationSheet& sheet = report.sheet;

    // The title in one line: smaller where the language makes it long.
    const QString title = ReportTexts::tr("Calibration report: Callendar-van Dusen factors");
    for (double points = 15; points >= 9; points -= 0.5) {
        page.setFont(points, true);
        if (painter.fontMetrics().horizontalAdvance(title) <= page.width() * page.mm()) break;
    }
    page.row({title}, {page.width()}, 9);
    page.setFont(10);
    const std::vector<double> labelled{40, page.width() - 40};
    page.row({ReportTexts::tr("Date:"),
              QLocale().toString(report.created, QStringLiteral("yyyy-MM-dd HH:mm"))},
             labelled, 5.5, false);
    page.row({ReportTexts::tr("Thermometer:"),
              report.serial.isEmpty() ? ReportTexts::tr("not selected") : report.serial},
             labelled, 5.5, false);
    page.row(
        {ReportTexts::tr("Source data:"),
         sheet.temperatureSource ? ReportTexts::tr("Temperature") : ReportTexts::tr("Resistance")},
        labelled, 5.5, false);
    page.skip(3);

    const std::vector<double> factorColumns{46, 26, 34, 34, 34};
    page.setFont(10, true);
    page.row({QString(), QStringLiteral("R0"), QStringLiteral("A"), QStringLiteral("B"),
              QStringLiteral("C")},
             factorColumns, 6);
    page.rule();
    page.setFont(10);
    const auto factorRow = [&](const QString& label, const std::array<std::string, 4>& texts) {
        page.row(
            {label, fromUtf8(texts[0]), fromUtf8(texts[1]), fromUtf8(texts[2]), fromUtf8(texts[3])},
            factorColumns, 5.5);
    };
    factorRow(ReportTexts::tr("Old factors"), sheet.oldFactors);
    factorRow(ReportTexts::tr("New factors"), sheet.newFactors);
    page.skip(4);

    // Every row with a value, in table order: Δ of the points taken part, the excluded rows'
    // Δ in italics.
    std::map<int, double> used, excluded;
    for (const auto& point : report.errors.errors) used[point.row] = point.delta;
    for (const auto& point : report.excluded) excluded[point.row] = point.delta;
    const std::vector<double> pointColumns{12, 34, 40, 30, 48};
    page.setFont(9.5, true);
    page.row(
        {QStringLiteral("#"), ReportTexts::tr("t std, °C"),
         sheet.temperatureSource ? ReportTexts::tr("T QEV, °C") : ReportTexts::tr("R QEV, Ohm"),
         ReportTexts::tr("Δ, °C"), QString()},
        pointColumns, 6);
    page.rule();
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row) {
        const auto& standard = sheet.cell(row, core::CalibrationSheet::standardColumn);
        const auto& reading = sheet.cell(row, core::CalibrationSheet::readingColumn);
        if (standard.empty() && reading.empty()) continue;
        const bool isExcluded = !sheet.cell(row, core::CalibrationSheet::excludedColumn).empty();
        QString delta;
        if (const auto found = (isExcluded ? excluded : used).find(row);
            found != (isExcluded ? excluded : used).end())
            delta = fromUtf8(core::formatPointError(found->second)).trimmed();
        page.setFont(9.5, false, isExcluded);
        page.row({QString::number(row), fromUtf8(standard), fromUtf8(reading), delta,
                  isExcluded ? ReportTexts::tr("excluded") : QString()},
                 pointColumns, 5);
    }
    page.rule();
    page.skip(1.5);
    page.setFont(10, true);
    page.row({fromUtf8(core::formatMaxError(message(CalculatorMessage::MaxError).toStdString(),
                                            report.errors.maxError, report.errors.maxErrorRow))},
             {page.width()}, 6.5, false);
    page.skip(4);

    // The plot below, drawn as on a screen and put on the page at print resolution (QCustomPlot's
    // fonts are in points: drawn straight onto the page they would grow with its resolution).
    const double plotHeight = std::min(100.0, writer.height() / page.mm() - page.y());
    if (plotHeight > 20) {
        const QRectF box(0, page.y() * page.mm(), page.width() * page.mm(), plotHeight * page.mm());
        constexpr double screenDpi = 96;
        const double scale = writer.resolution() / screenDpi;
        const QPixmap picture = plot.toPixmap(static_cast<int>(box.width() / scale),
                                              static_cast<int>(box.height() / scale), scale);
        painter.drawPixmap(box, picture, QRectF(picture.rect()));
    }
    painter.end();
    return bytes;
}
