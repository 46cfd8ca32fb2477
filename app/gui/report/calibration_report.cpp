// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration_report.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "core/base/atomic_file.h"
#include "core/base/numbers.h"

namespace {

// The report's texts, in the current language.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(CalibrationReport)
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A number with the user's decimal separator.
QString number(double value, int decimals)
{
    if (!std::isfinite(value)) return QStringLiteral("-");
    // What rounds to zero is shown without a sign: "-0.0" would read as a result.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    return fromUtf8(core::formatFixed(value, decimals, 0, core::localFormat().decimalSeparator));
}

QString general(double value, int digits)
{
    if (!std::isfinite(value)) return QStringLiteral("-");
    return fromUtf8(core::formatGeneral(value, digits, core::localFormat().decimalSeparator));
}

// Kelvin as mK to 0.1 mK.
QString millikelvin(double kelvin)
{
    return number(kelvin * 1000, 1);
}

QString orDash(const std::string& text)
{
    return text.empty() ? QStringLiteral("-") : fromUtf8(text);
}

// The body of the report laid out on pages before anything is drawn, so that every page can
// say how many there are. Lengths in millimetres; each page keeps what it draws.
class Layout
{
public:
    struct Table
    {
        QStringList headers;
        std::vector<double> widths;  // mm
        std::vector<bool> right;     // cell aligned right
        struct Row
        {
            QStringList cells;
            bool italic = false;
            bool bold = false;
        };
        std::vector<Row> rows;
        double points = 8.5;
    };

    explicit Layout(QPdfWriter& writer)
        : writer_(writer),
          dotsPerMm_(writer.resolution() / 25.4),
          width_(writer.width() / dotsPerMm_),
          height_(writer.height() / dotsPerMm_)
    {
        pages_.emplace_back();
        y_ = bodyTop;
    }

    double width() const { return width_; }
    double height() const { return height_; }
    double dots(double mm) const { return mm * dotsPerMm_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }

    static QFont font(double points, bool bold = false, bool italic = false)
    {
        QFont f;
        f.setPointSizeF(points);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    }

    // Height (mm) of `text` wrapped into `width` mm.
    double textHeight(const QString& text, const QFont& f, double width) const
    {
        const QFontMetricsF metrics(f, &writer_);
        const QRectF box = metrics.boundingRect(QRectF(0, 0, dots(width), 1e6),
                                                Qt::TextWordWrap | Qt::AlignLeft, text);
        return std::max(box.height(), metrics.height()) / dotsPerMm_;
    }

    void space(double mm) { y_ += mm; }

    // Starts a new page unless `height` mm still fit on this one.
    void keep(double height)
    {
        if (y_ + height > bodyBottom()) newPage();
    }

    // A heading stays on the page of the `following` mm after it (at least a few lines).
    void heading(const QString& text, double following = 12)
    {
        const QFont f = font(10.5, true);
        const double h = textHeight(text, f, width_) + 1.2;
        keep(h + 1.8 + std::min(following, bodyBottom() - bodyTop - h - 2));
        drawText(QRectF(0, y_, width_, h), text, f, Qt::AlignLeft | Qt::AlignBottom);
        const double rule = y_ + h + 0.4;
        draw([this, rule](QPainter& p) {
            p.setPen(QPen(QColor(90, 90, 90), dots(0.2)));
            p.drawLine(QPointF(0, dots(rule)), QPointF(dots(width_), dots(rule)));
        });
        y_ += h + 1.8;
    }

    // Label and value rows; values wrap.
    void fields(const std::vector<std::pair<QString, QString>>& rows, double labelWidth = 52)
    {
        const QFont labelFont = font(9, true);
        const QFont valueFont = font(9);
        for (const auto& [label, value] : rows) {
            const double h = std::max(textHeight(label, labelFont, labelWidth - 2),
                                      textHeight(value, valueFont, width_ - labelWidth)) +
                             1.0;
            keep(h);
            drawText(QRectF(0, y_, labelWidth - 2, h), label, labelFont,
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
            drawText(QRectF(labelWidth, y_, width_ - labelWidth, h), value, valueFont,
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
            y_ += h;
        }
    }

    void paragraph(const QString& text, double points = 9, bool italic = false, bool bold = false)
    {
        const QFont f = font(points, bold, italic);
        // Paragraphs may run over a page break line by line.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const double h = textHeight(line, f, width_) + 0.8;
            keep(h);
            drawText(QRectF(0, y_, width_, h), line, f,
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
            y_ += h;
        }
    }

    // The height of a short table (kept on one page), or of its header and first row.
    double tableStart(const Table& table) const
    {
        double whole = rowHeight(table, table.headers, font(table.points, true));
        for (const Table::Row& row : table.rows)
            whole += rowHeight(table, row.cells, font(table.points, row.bold, row.italic));
        if (table.rows.size() <= 12 && whole < bodyBottom() - bodyTop) return whole;
        return rowHeight(table, table.headers, font(table.points, true)) +
               rowHeight(table, table.rows.empty() ? QStringList() : table.rows.front().cells,
                         font(table.points));
    }

    void table(const Table& table)
    {
        const QFont headerFont = font(table.points, true);
        const auto rowHeight = [&](const QStringList& cells, const QFont& f) {
            return this->rowHeight(table, cells, f);
        };
        const double headerHeight = rowHeight(table.headers, headerFont);
        const auto drawRow = [&](const QStringList& cells, const QFont& f, double h, bool header) {
            double x = 0;
            if (header) {
                double total = 0;
                for (const double w : table.widths) total += w;
                const QRectF shade(0, y_, total, h);
                draw([this, shade](QPainter& p) {
                    p.fillRect(QRectF(dots(shade.x()), dots(shade.y()), dots(shade.width()),
                                      dots(shade.height())),
                               QColor(232, 236, 242));
                });
            }
            for (qsizetype i = 0;
                 i < cells.size() && i < static_cast<qsizetype>(table.widths.size()); ++i) {
                const auto index = static_cast<std::size_t>(i);
                const double w = table.widths[index];
                const bool right = index < table.right.size() && table.right[index];
                drawText(
                    QRectF(x + 1, y_ + 0.6, w - 2, h - 0.6), cells[i], f,
                    (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap);
                x += w;
            }
            y_ += h;
        };
        // A short table stays on one page; a long one starts with at least its first row.
        keep(tableStart(table));
        drawRow(table.headers, headerFont, headerHeight, true);
        for (const Table::Row& row : table.rows) {
            const QFont f = font(table.points, row.bold, row.italic);
            const double h = rowHeight(row.cells, f);
            if (y_ + h > bodyBottom()) {
                newPage();
                drawRow(table.headers, headerFont, headerHeight, true);
            }
            drawRow(row.cells, f, h, false);
        }
        space(1.5);
    }

    // A block of `height` mm kept on one page, drawn by `paint` into its box (device units).
    void block(double height, std::function<void(QPainter&, const QRectF&)> paint)
    {
        keep(height);
        const QRectF box(0, dots(y_), dots(width_), dots(height));
        draw([paint = std::move(paint), box](QPainter& p) { paint(p, box); });
        y_ += height;
    }

    // Paints every page; `decorate` adds the header and footer of page n of m.
    void paint(QPainter& painter, const std::function<void(QPainter&, int, int)>& decorate)
    {
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            if (i > 0) writer_.newPage();
            for (const auto& op : pages_[i]) op(painter);
            decorate(painter, static_cast<int>(i) + 1, pageCount());
        }
    }

    static constexpr double bodyTop = 22;

private:
    double bodyBottom() const { return height_ - 13; }

    double rowHeight(const Table& table, const QStringList& cells, const QFont& f) const
    {
        double h = 0;
        for (qsizetype i = 0; i < cells.size() && i < static_cast<qsizetype>(table.widths.size());
             ++i)
            h = std::max(h, textHeight(cells[i], f, table.widths[static_cast<std::size_t>(i)] - 2));
        return h + 1.2;
    }

    void newPage()
    {
        pages_.emplace_back();
        y_ = bodyTop;
    }

    void draw(std::function<void(QPainter&)> op) { pages_.back().push_back(std::move(op)); }

    void drawText(const QRectF& mmBox, const QString& text, const QFont& f, int flags)
    {
        const QRectF box(dots(mmBox.x()), dots(mmBox.y()), dots(mmBox.width()),
                         dots(mmBox.height()));
        draw([box, text, f, flags](QPainter& p) {
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(box, flags, text);
        });
    }

    QPdfWriter& writer_;
    double dotsPerMm_;
    double width_;
    double height_;
    double y_ = 0;
    std::vector<std::vector<std::function<void(QPainter&)>>> pages_;
};

// Steps for an axis: 1, 2 or 5 times a power of ten giving about `count` intervals.
double niceStep(double span, int count)
{
    if (!(span > 0)) return 1;
    const double rough = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough) return factor * power;
    return 10 * power;
}

// The residual plot: every point's Δ with its expanded uncertainty as a bar (excluded rows
// hollow), and the band ±U(t) of the fit (k = 2), wider beyond the calibrated range.
void paintResiduals(QPainter& p, const QRectF& box, const core::ReportContent& content,
                    double dotsPerMm)
{
    const core::LabCalculation& lab = content.calculation;
    struct Mark
    {
        double t, delta, expanded;
        bool excluded;
    };
    std::vector<Mark> marks;
    for (const core::PointError& point : lab.asLeft) {
        double u = notANumber;
        for (const core::MeasuredPoint& measured : lab.points)
            if (measured.row == point.row) u = measured.u.total();
        marks.push_back({point.standard, point.delta, 2 * u, false});
    }
    for (const core::PointError& point : core::excludedPointErrors(content.sheet))
        marks.push_back({point.standard, point.delta, notANumber, true});
    std::vector<core::UncertaintyAt> band;
    double low = 0, high = 100;
    if (lab.fit.ok) {
        const core::TemperatureRange range = core::calibratedRange(lab.fit);
        low = range.low;
        high = range.high;
        const double beyond = std::max(1.0, (high - low) * 0.12);
        for (int i = 0; i <= 120; ++i) {
            const double t = low - beyond + (high - low + 2 * beyond) * i / 120.0;
            const double u = core::temperatureUncertainty(lab.fit, t);
            if (std::isfinite(u)) band.push_back({t, 2 * u, t >= low && t <= high});
        }
    }
    for (const Mark& m : marks) {
        low = std::min(low, m.t);
        high = std::max(high, m.t);
    }
    const double margin = std::max(1.0, (high - low) * 0.12);
    const double left = low - margin, right = high + margin;
    double largest = 0;
    for (const Mark& m : marks)
        largest =
            std::max(largest, std::fabs(m.delta) + (std::isfinite(m.expanded) ? m.expanded : 0));
    for (const auto& at : band) largest = std::max(largest, at.u);
    largest = largest > 0 ? largest * 1000 * 1.15 : 1;  // mK

    const double mm = dotsPerMm;
    const QRectF area(box.left() + 16 * mm, box.top() + 2 * mm, box.width() - 20 * mm,
                      box.height() - 12 * mm);
    const auto x = [&](double t) {
        return area.left() + (t - left) / (right - left) * area.width();
    };
    const auto y = [&](double mk) { return area.center().y() - mk / largest * area.height() / 2; };

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont small = Layout::font(7.5);
    p.setFont(small);
    const QFontMetricsF metrics(small, p.device());
    // Grid and ticks.
    const double xStep = niceStep(right - left, 8);
    const double yStep = niceStep(2 * largest, 6);
    p.setPen(QPen(QColor(225, 225, 225), 0.15 * mm));
    for (double t = std::ceil(left / xStep) * xStep; t <= right; t += xStep)
        p.drawLine(QPointF(x(t), area.top()), QPointF(x(t), area.bottom()));
    for (double v = std::ceil(-largest / yStep) * yStep; v <= largest; v += yStep)
        p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
    p.setPen(Qt::black);
    for (double t = std::ceil(left / xStep) * xStep; t <= right; t += xStep) {
        const QString label = general(std::fabs(t) < xStep * 1e-9 ? 0 : t, 6);
        p.drawText(QRectF(x(t) - 10 * mm, area.bottom() + 0.8 * mm, 20 * mm, metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop, label);
    }
    for (double v = std::ceil(-largest / yStep) * yStep; v <= largest; v += yStep) {
        const QString label = general(std::fabs(v) < yStep * 1e-9 ? 0 : v, 6);
        p.drawText(
            QRectF(area.left() - 15 * mm, y(v) - metrics.height() / 2, 14 * mm, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, label);
    }
    p.drawText(QRectF(area.left(), area.bottom() + 0.8 * mm + metrics.height(), area.width(),
                      metrics.height()),
               Qt::AlignHCenter | Qt::AlignTop, Texts::tr("t std, °C"));
    p.save();
    p.translate(box.left() + 1 * mm, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-area.height() / 2, 0, area.height(), metrics.height()), Qt::AlignCenter,
               Texts::tr("Δ, mK"));
    p.restore();

    p.setClipRect(area);
    // The fit's band: darker over the calibrated range, lighter beyond it.
    if (band.size() > 1) {
        // One polygon per run of the band inside or beyond the range (slices would show seams).
        for (std::size_t begin = 0; begin + 1 < band.size();) {
            std::size_t end = begin + 1;
            while (end + 1 < band.size() && band[end].inside == band[begin].inside) ++end;
            QPolygonF piece;
            for (std::size_t i = begin; i <= end; ++i)
                piece << QPointF(x(band[i].t), y(band[i].u * 1000));
            for (std::size_t i = end + 1; i-- > begin;)
                piece << QPointF(x(band[i].t), y(-band[i].u * 1000));
            p.setPen(Qt::NoPen);
            p.setBrush(band[begin].inside ? QColor(31, 84, 160, 60) : QColor(200, 120, 40, 50));
            p.drawPolygon(piece);
            begin = end;
        }
        QPolygonF upper, lower;
        for (const auto& at : band) {
            upper << QPointF(x(at.t), y(at.u * 1000));
            lower << QPointF(x(at.t), y(-at.u * 1000));
        }
        p.setPen(QPen(QColor(31, 84, 160), 0.25 * mm));
        p.drawPolyline(upper);
        p.drawPolyline(lower);
    }
    p.setPen(QPen(Qt::gray, 0.25 * mm, Qt::DashLine));
    p.drawLine(QPointF(area.left(), y(0)), QPointF(area.right(), y(0)));
    const QColor ink(20, 20, 20);
    for (const Mark& m : marks) {
        const QPointF at(x(m.t), y(m.delta * 1000));
        if (std::isfinite(m.expanded)) {
            p.setPen(QPen(ink, 0.25 * mm));
            p.drawLine(QPointF(at.x(), y((m.delta + m.expanded) * 1000)),
                       QPointF(at.x(), y((m.delta - m.expanded) * 1000)));
        }
        p.setPen(QPen(ink, 0.3 * mm));
        p.setBrush(m.excluded ? QBrush(Qt::NoBrush) : QBrush(ink));
        p.drawEllipse(at, 0.9 * mm, 0.9 * mm);
    }
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 0.25 * mm));
    p.drawRect(area);
    p.restore();
}

QString conformityText(core::Conformity conformity)
{
    switch (conformity) {
        case core::Conformity::Conforms:
            return Texts::tr("conforms");
        case core::Conformity::DoesNotConform:
            return Texts::tr("does not conform");
        case core::Conformity::Undecided:
            return Texts::tr("no statement");
        case core::Conformity::OutsideClassRange:
            return Texts::tr("outside the class's range");
    }
    return {};
}

QString basisText(core::UncertaintyBasis basis)
{
    switch (basis) {
        case core::UncertaintyBasis::PointsAndResiduals:
            return Texts::tr(
                "from the points' uncertainties, widened where the residuals "
                "scatter more (chi-squared above its degrees of freedom)");
        case core::UncertaintyBasis::PointsOnly:
            return Texts::tr(
                "the points leave no degrees of freedom: the residuals cannot give "
                "an uncertainty; from the points' own uncertainties alone");
        case core::UncertaintyBasis::ResidualsOnly:
            return Texts::tr(
                "from the scatter of the residuals (the points have no uncertainties)");
        case core::UncertaintyBasis::None:
            break;
    }
    return Texts::tr("none can be given: no point uncertainties and no degrees of freedom");
}

QString rowsText(const std::vector<int>& rows)
{
    QStringList list;
    for (const int row : rows) list << QString::number(row);
    return list.join(QStringLiteral(", "));
}

}  // namespace

QString warningMessage(const core::CalibrationWarning& warning)
{
    const QString rows = rowsText(warning.rows);
    switch (warning.kind) {
        case core::CheckKind::NonPositiveResistance:
            return Texts::tr("Rows %1: the resistance is not above 0 Ω.").arg(rows);
        case core::CheckKind::OutsideRange:
            return Texts::tr("Rows %1: t std lies outside −200…850 °C.").arg(rows);
        case core::CheckKind::SameTemperature:
            return Texts::tr("Rows %1: several points at one temperature (%2 °C).")
                .arg(rows, number(warning.value, 2));
        case core::CheckKind::CJustBelowZero:
            return Texts::tr(
                       "C is fitted from points just below 0 °C only (rows %1, the lowest "
                       "%2 °C): C is barely determined. Add a point below −20 °C or "
                       "exclude these.")
                .arg(rows, number(warning.value, 3));
        case core::CheckKind::StandardPastDue:
            return Texts::tr("The reference standard %1 was due for calibration on %2.")
                .arg(fromUtf8(warning.name), fromUtf8(warning.text));
        case core::CheckKind::OutsideStandardRange:
            return Texts::tr(
                       "Rows %1: t std lies outside the range of the standard's "
                       "certificate.")
                .arg(rows);
        case core::CheckKind::NoDegreesOfFreedom:
            return Texts::tr(
                "No more distinct temperatures than coefficients: the residuals "
                "cannot give an uncertainty; the points' own uncertainties are used "
                "alone.");
        case core::CheckKind::NoUncertainty:
            return Texts::tr("Neither the points nor the residuals give an uncertainty.");
        case core::CheckKind::MissingUncertainty:
            return Texts::tr(
                       "Rows %1 have no uncertainty: the uncertainty comes from the "
                       "residuals alone.")
                .arg(rows);
        case core::CheckKind::ChiSquaredTooLarge:
            return Texts::tr(
                       "χ² = %1 is above its 95 % limit %2: the points scatter more than "
                       "their uncertainties say.")
                .arg(general(warning.value, 3), general(warning.limit, 3));
        case core::CheckKind::Outlier:
            return Texts::tr("Row %1 lies %2 u from the curve.")
                .arg(rows, number(std::fabs(warning.value), 1));
        case core::CheckKind::NoTriplePointOfWater:
            return Texts::tr(
                "No point at the triple point of water: R(TPW) is taken as exact, "
                "its uncertainty is not included.");
    }
    return {};
}

QString modelDescription(const core::LabCalculation& calculation, const core::LabSettings& settings)
{
    const QString weighting = settings.weighted ? Texts::tr(
                                                      "least squares in R weighted by the points' "
                                                      "uncertainties")
                                                : Texts::tr("unweighted least squares in R");
    switch (settings.model) {
        case core::FitModel::Cvd: {
            const bool c = calculation.fit.ok && calculation.fit.parameterCount > 3;
            return (c ? Texts::tr("Callendar-van Dusen equation, R0, A, B, C fitted")
                      : Texts::tr("Callendar-van Dusen equation, R0, A, B fitted (no point "
                                  "below 0 °C; C of IEC 60751)")) +
                   QStringLiteral(", ") + weighting;
        }
        case core::FitModel::CvdWithoutC:
            return Texts::tr(
                       "Callendar-van Dusen equation, R0, A, B fitted from points at or "
                       "above 0 °C (C of IEC 60751)") +
                   QStringLiteral(", ") + weighting;
        case core::FitModel::Its90: {
            const core::Its90Subrange* range = core::its90Subrange(settings.subrange);
            const QString limits = range ? QStringLiteral("%1 … %2 °C")
                                               .arg(general(range->low, 7), general(range->high, 7))
                                         : QString();
            return Texts::tr(
                       "ITS-90 deviation function of subrange %1 (%2), R(TPW) = %3 Ω, "
                       "least squares in W")
                       .arg(settings.subrange)
                       .arg(limits, fromUtf8(settings.rtpw)) +
                   (settings.weighted ? Texts::tr(", weighted by the points' uncertainties")
                                      : QString());
        }
    }
    return {};
}

QString decisionRule()
{
    return Texts::tr(
        "Decision rule (ILAC-G8:09/2019, guarded acceptance with the guard band "
        "w = U): a point conforms when |error| + U ≤ tolerance and does not conform "
        "when |error| − U > tolerance; otherwise no statement of conformity is made. "
        "U is the point's expanded uncertainty (k = 2); the error is the temperature "
        "of the IEC 60751 curve at the measured resistance minus t std.");
}

QString iecStatement(const core::IecCheck& check)
{
    const auto limits = core::iecTolerance(check.tolerance, check.element);
    if (!limits) return {};
    const QString element =
        check.element == core::IecElement::Film ? Texts::tr("film") : Texts::tr("wire-wound");
    const QString cls =
        Texts::tr(
            "IEC 60751 class %1 (%2, %3 … %4 °C, ±(%5 + %6·|t|) °C, "
            "R0 = %7 Ω nominal)")
            .arg(fromUtf8(std::string(core::iecClassName(check.tolerance))), element,
                 general(limits->low, 6), general(limits->high, 6), general(limits->constant, 3),
                 general(limits->slope, 3), general(check.nominalR0, 6));
    switch (check.overall) {
        case core::Conformity::Conforms:
            return Texts::tr(
                       "The sensor conforms to %1 at every calibration point within the "
                       "class's range.")
                .arg(cls);
        case core::Conformity::DoesNotConform:
            return Texts::tr("The sensor does not conform to %1.").arg(cls);
        case core::Conformity::Undecided:
            return Texts::tr(
                       "No statement of conformity to %1 can be made: at some points the "
                       "error lies within its uncertainty of the tolerance.")
                .arg(cls);
        case core::Conformity::OutsideClassRange:
            return Texts::tr("No calibration point lies within the range of %1.").arg(cls);
    }
    return {};
}

QByteArray calibrationReportPdf(const core::ReportContent& content)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(16, 12, 16, 12), QPageLayout::Millimeter));
    const QString reportNumber = fromUtf8(content.reportNumber);
    writer.setTitle(Texts::tr("Calibration report") + QLatin1Char(' ') + reportNumber);
    writer.setCreator(QStringLiteral("QevGraph"));

    const core::CalibrationSheet& sheet = content.sheet;
    const core::CalibrationExtras& extras = content.extras;
    const core::CertificateInfo& certificate = extras.certificate;
    const core::LabCalculation& lab = content.calculation;
    const core::FitEvaluation& fit = lab.fit;
    const bool its90 = extras.settings.model == core::FitModel::Its90;
    Layout layout(writer);

    // Title.
    layout.paragraph(Texts::tr("Calibration report"), 16, false, true);
    layout.paragraph(its90 ? Texts::tr("Standard platinum resistance thermometer, ITS-90")
                           : Texts::tr("Platinum resistance thermometer, Callendar-van Dusen "
                                       "equation"),
                     10.5);
    layout.space(1);
    layout.fields({{Texts::tr("Report number"), reportNumber},
                   {Texts::tr("Date of calibration"),
                    orDash(certificate.calibrationDate.empty() ? core::formatIsoDate(content.issued)
                                                               : certificate.calibrationDate)},
                   {Texts::tr("Date of issue"), fromUtf8(core::formatIsoDate(content.issued))}});
    layout.space(2);

    layout.heading(Texts::tr("Customer"));
    layout.fields({{Texts::tr("Name"), orDash(certificate.customer)},
                   {Texts::tr("Address"), orDash(certificate.customerAddress)}});
    layout.space(2);

    layout.heading(Texts::tr("Item calibrated"));
    layout.fields({{Texts::tr("Sensor ID"), orDash(certificate.sensorId)},
                   {Texts::tr("Type"), orDash(certificate.sensorType)},
                   {Texts::tr("Serial number"), orDash(certificate.sensorSerial)},
                   {Texts::tr("Readout"),
                    Texts::tr("qev thermometer %1, channel %2")
                        .arg(orDash(certificate.readoutSerial), orDash(certificate.channel))}});
    layout.space(2);

    layout.heading(Texts::tr("Reference standard"));
    if (lab.standard) {
        const core::ReferenceStandard& standard = *lab.standard;
        QString due = orDash(standard.due);
        if (core::standardPastDue(standard, content.issued))
            due += QStringLiteral(" — ") + Texts::tr("PAST DUE at the date of issue");
        QString uncertainty = QStringLiteral("-");
        if (standard.expandedUncertainty > 0)
            uncertainty = Texts::tr("U = %1 mK (k = %2)")
                              .arg(millikelvin(standard.expandedUncertainty),
                                   general(standard.coverageFactor, 3));
        layout.fields({{Texts::tr("ID"), fromUtf8(standard.id)},
                       {Texts::tr("Type"), orDash(standard.type)},
                       {Texts::tr("Certificate"), orDash(standard.certificate)},
                       {Texts::tr("Issued by"), orDash(standard.issuer)},
                       {Texts::tr("Calibrated on"), orDash(standard.calibrated)},
                       {Texts::tr("Due for calibration"), due},
                       {Texts::tr("Certificate's uncertainty"), uncertainty},
                       {Texts::tr("Equation"), fromUtf8(core::standardEquationText(standard))},
                       {Texts::tr("Traceability"), orDash(standard.traceability)}});
    } else {
        layout.paragraph(Texts::tr("No registered reference standard: t std as entered in the "
                                   "calculator."),
                         9, true);
    }
    layout.space(2);

    layout.heading(Texts::tr("Method and conditions"));
    layout.fields(
        {{Texts::tr("Method"),
          Texts::tr("Comparison with the reference standard in a stirred bath; at each set "
                    "point the means over a stable stretch of both readings make one point.")},
         {Texts::tr("Equation fitted"), modelDescription(lab, extras.settings)},
         {Texts::tr("Conditions"), orDash(certificate.conditions)}});
    layout.space(2);

    // The points.
    {
        Layout::Table table;
        // With temperatures as the source the reading and the resistance made of it differ.
        const bool readings = sheet.temperatureSource;
        table.headers = {QStringLiteral("#"), Texts::tr("t std, °C")};
        table.widths = {9, 27};
        if (readings) {
            table.headers << Texts::tr("T QEV, °C");
            table.widths.push_back(27);
        }
        table.headers << Texts::tr("R, Ω") << Texts::tr("Δ, mK") << Texts::tr("u, mK")
                      << Texts::tr("U, mK") << QString();
        for (const double w : {30.0, 20.0, 20.0, 20.0, readings ? 25.0 : 52.0})
            table.widths.push_back(w);
        table.right.assign(table.widths.size(), true);
        table.right.back() = false;
        std::map<int, const core::MeasuredPoint*> measured;
        for (const core::MeasuredPoint& point : lab.points) measured[point.row] = &point;
        std::map<int, double> left, excluded;
        for (const core::PointError& point : lab.asLeft) left[point.row] = point.delta;
        for (const core::PointError& point : core::excludedPointErrors(sheet))
            excluded[point.row] = point.delta;
        std::map<int, double> normalized;
        for (const core::PointResidual& point : fit.residuals)
            normalized[point.row] = point.normalized;
        for (int row = 1; row <= core::CalibrationSheet::rows; ++row) {
            const std::string& standard = sheet.cell(row, core::CalibrationSheet::standardColumn);
            const std::string& reading = sheet.cell(row, core::CalibrationSheet::readingColumn);
            if (standard.empty() && reading.empty()) continue;
            const bool isExcluded =
                !sheet.cell(row, core::CalibrationSheet::excludedColumn).empty();
            Layout::Table::Row line;
            line.italic = isExcluded;
            const auto point = measured.find(row);
            const bool known = point != measured.end();
            const auto delta = (isExcluded ? excluded : left).find(row);
            QString note;
            if (isExcluded)
                note = Texts::tr("excluded");
            else if (normalized.count(row) && std::fabs(normalized[row]) > core::outlierLimit)
                note = Texts::tr("outlier: %1 u").arg(number(std::fabs(normalized[row]), 1));
            const auto end = (isExcluded ? excluded : left).end();
            line.cells = QStringList{QString::number(row), fromUtf8(standard)};
            if (readings) line.cells << fromUtf8(reading);
            // Resistances read as such are shown as the table holds them.
            line.cells << (known && readings ? number(point->second->resistance, 5)
                                             : fromUtf8(reading))
                       << (delta != end ? millikelvin(delta->second) : QString())
                       << (known ? millikelvin(point->second->u.total()) : QString())
                       << (known ? millikelvin(2 * point->second->u.total()) : QString()) << note;
            table.rows.push_back(line);
        }
        layout.heading(Texts::tr("Calibration points"), layout.tableStart(table));
        layout.table(table);
        layout.paragraph(Texts::tr("Δ = t std − t of the new equation at R. u: the point's "
                                   "standard uncertainty (the stretch's means, the readout's "
                                   "resolution, the reference standard); U = 2u."),
                         8, true);
    }
    layout.space(2);

    // The new factors with their uncertainties.
    {
        Layout::Table table;
        table.headers = {QString(), Texts::tr("value"), Texts::tr("standard uncertainty u"),
                         Texts::tr("old value")};
        table.widths = {22, 48, 48, 48};
        table.right = {false, true, true, true};
        if (its90) {
            const std::vector<double> values = core::parseNumberList(
                lab.coefficientsText.empty() ? extras.settings.coefficients : lab.coefficientsText);
            table.rows.push_back(
                {{QStringLiteral("R(TPW)"), fromUtf8(extras.settings.rtpw), QString(), QString()}});
            for (std::size_t i = 0; i < values.size(); ++i)
                table.rows.push_back(
                    {{i < fit.names.size() ? fromUtf8(fit.names[i]) : QString(),
                      fromUtf8(core::formatExponent(values[i], 8)),
                      fit.ok && i < fit.u.size() ? general(fit.u[i], 3) : QString(), QString()}});
        } else {
            const char* names[] = {"R0", "A", "B", "C"};
            for (std::size_t i = 0; i < 4; ++i) {
                QString u = fit.ok && i < fit.u.size() ? general(fit.u[i], 3) : QString();
                if (i == 3 && fit.ok && fit.parameterCount < 4) u = Texts::tr("not fitted");
                table.rows.push_back({{QLatin1String(names[i]), fromUtf8(sheet.newFactors[i]), u,
                                       fromUtf8(sheet.oldFactors[i])}});
            }
        }
        layout.heading(its90 ? Texts::tr("New coefficients") : Texts::tr("New factors"),
                       layout.tableStart(table));
        layout.table(table);
        if (fit.ok) {
            const core::TemperatureRange range = core::calibratedRange(fit);
            QStringList correlation;
            for (std::size_t i = 0; i < fit.names.size(); ++i)
                for (std::size_t j = i + 1; j < fit.names.size(); ++j)
                    if (std::isfinite(fit.correlation(i, j)))
                        correlation << QStringLiteral("r(%1, %2) = %3")
                                           .arg(fromUtf8(fit.names[i]), fromUtf8(fit.names[j]),
                                                number(fit.correlation(i, j), 4));
            layout.fields(
                {{Texts::tr("Valid from"), Texts::tr("%1 °C to %2 °C (the calibration points)")
                                               .arg(number(range.low, 3), number(range.high, 3))},
                 {Texts::tr("Correlations"), correlation.join(QStringLiteral("; "))},
                 {Texts::tr("Degrees of freedom"), QString::number(fit.dof)},
                 {Texts::tr("χ²"), std::isfinite(fit.chi2)
                                       ? Texts::tr("%1 (95 % limit %2)")
                                             .arg(general(fit.chi2, 4), general(fit.chi2Limit, 4))
                                       : QStringLiteral("-")},
                 {Texts::tr("Uncertainty"), basisText(fit.basis)}});
        } else if (!lab.error.empty()) {
            layout.paragraph(
                Texts::tr("No uncertainty could be evaluated: %1").arg(fromUtf8(lab.error)), 9,
                true);
        }
    }
    layout.space(2);

    // The expanded uncertainty over the range, and the plot.
    if (fit.ok && fit.basis != core::UncertaintyBasis::None) {
        Layout::Table table;
        table.headers = {Texts::tr("t, °C"), Texts::tr("U, mK"), QString()};
        table.widths = {30, 30, 60};
        table.right = {true, true, false};
        const double step = certificate.tableStep > 0 ? certificate.tableStep
                                                      : core::roundStep(core::calibratedRange(fit));
        for (const core::UncertaintyAt& at : core::uncertaintyProfile(fit, step))
            table.rows.push_back(
                {{general(at.t, 8), millikelvin(2 * at.u),
                  at.inside ? QString() : Texts::tr("beyond the points: extrapolated")},
                 !at.inside});
        layout.heading(Texts::tr("Expanded uncertainty of the calibration (k = 2)"),
                       layout.tableStart(table));
        layout.table(table);
        layout.paragraph(Texts::tr("The uncertainty of a temperature read with the new equation, "
                                   "from the coefficients' covariance (GUM), the reference "
                                   "standard's part included; the user's own measurement adds "
                                   "to it."),
                         8, true);
        layout.space(2);
    }
    // The plot and its caption stay together.
    layout.heading(Texts::tr("Residuals"), 84);
    const double mm = writer.resolution() / 25.4;
    layout.block(72, [&content, mm](QPainter& p, const QRectF& box) {
        paintResiduals(p, box, content, mm);
    });
    layout.paragraph(Texts::tr("Points with their expanded uncertainty (k = 2), excluded points "
                               "hollow; the band is ±U of the new equation, lighter beyond the "
                               "calibration points."),
                     8, true);
    layout.space(2);

    // R-T table.
    if (fit.ok) {
        const core::TemperatureRange range = core::calibratedRange(fit);
        const double step =
            certificate.tableStep > 0 ? certificate.tableStep : core::roundStep(range);
        Layout::Table table;
        table.headers = {Texts::tr("t, °C"), Texts::tr("R, Ω"), Texts::tr("dR/dt, Ω/K"),
                         Texts::tr("t, °C"), Texts::tr("R, Ω"), Texts::tr("dR/dt, Ω/K")};
        table.widths = {26, 30, 30, 26, 30, 30};
        table.right = {true, true, true, true, true, true};
        const auto rows = core::resistanceTable(lab.written, range.low, range.high, step);
        // Two columns of rows, side by side: the first half on the left.
        const std::size_t half = (rows.size() + 1) / 2;
        for (std::size_t i = 0; i < half; ++i) {
            QStringList cells{general(rows[i].t, 8), number(rows[i].r, 5),
                              number(rows[i].slope, 6)};
            if (i + half < rows.size())
                cells << general(rows[i + half].t, 8) << number(rows[i + half].r, 5)
                      << number(rows[i + half].slope, 6);
            table.rows.push_back({cells});
        }
        layout.heading(
            Texts::tr("Resistance table of the new equation (step %1 °C)").arg(general(step, 6)),
            layout.tableStart(table));
        layout.table(table);
        layout.space(2);
    }

    // As found (with the old factors, when they are known) beside as left.
    if (!lab.asFound.empty()) {
        Layout::Table table;
        table.headers = {Texts::tr("t std, °C"), Texts::tr("as found Δ, mK"),
                         Texts::tr("as left Δ, mK")};
        table.widths = {34, 40, 40};
        table.right = {true, true, true};
        struct Row
        {
            double t = notANumber, found = notANumber, left = notANumber;
        };
        std::map<int, Row> rows;
        for (const auto& point : lab.asFound) {
            rows[point.row].t = point.standard;
            rows[point.row].found = point.delta;
        }
        for (const auto& point : lab.asLeft) {
            rows[point.row].t = point.standard;
            rows[point.row].left = point.delta;
        }
        for (const auto& [row, values] : rows)
            table.rows.push_back(
                {{number(values.t, 3), millikelvin(values.found), millikelvin(values.left)}});
        layout.heading(Texts::tr("As found and as left"), layout.tableStart(table));
        layout.table(table);
        layout.paragraph(
            Texts::tr("As found: with the old factors (R0 = %1, A = %2, B = %3, C = %4); "
                      "as left: with the new ones.")
                .arg(orDash(sheet.oldFactors[0]), orDash(sheet.oldFactors[1]),
                     orDash(sheet.oldFactors[2]), orDash(sheet.oldFactors[3])),
            8, true);
        layout.space(2);
    }

    // IEC 60751.
    if (lab.iec.tolerance != core::IecClass::None) {
        layout.heading(Texts::tr("Tolerance class"));
        layout.paragraph(iecStatement(lab.iec), 9, false, true);
        Layout::Table table;
        table.headers = {Texts::tr("t std, °C"), Texts::tr("error, mK"), Texts::tr("U, mK"),
                         Texts::tr("tolerance, mK"), QString()};
        table.widths = {28, 26, 24, 30, 50};
        table.right = {true, true, true, true, false};
        for (const core::IecPoint& point : lab.iec.points)
            table.rows.push_back(
                {{number(point.standard, 3), millikelvin(point.error), millikelvin(point.expanded),
                  millikelvin(point.tolerance), conformityText(point.conformity)}});
        layout.table(table);
        layout.paragraph(decisionRule(), 8, true);
        layout.space(2);
    }

    // The sensor's earlier calibrations.
    if (!content.history.empty()) {
        Layout::Table table;
        table.headers = {Texts::tr("date"), Texts::tr("R0, Ω"), Texts::tr("R0 drift, mK")};
        table.widths = {40, 36, 36};
        table.right = {false, true, true};
        for (const core::DriftPoint& point : core::r0Drift(content.history))
            table.rows.push_back(
                {{fromUtf8(point.date), number(point.r0, 5), millikelvin(point.sinceFirst)}});
        layout.heading(Texts::tr("Earlier calibrations of this sensor"), layout.tableStart(table));
        layout.table(table);
        layout.space(2);
    }

    // Remarks.
    if (!lab.warnings.empty() || !certificate.remarks.empty()) {
        layout.heading(Texts::tr("Remarks"));
        for (const core::CalibrationWarning& warning : lab.warnings)
            layout.paragraph(QStringLiteral("• ") + warningMessage(warning), 9);
        if (!certificate.remarks.empty()) layout.paragraph(fromUtf8(certificate.remarks), 9);
        layout.space(2);
    }

    // Signatures.
    layout.block(26, [&](QPainter& p, const QRectF& box) {
        const double half = box.width() / 2;
        const QFont label = Layout::font(9, true);
        const QFont value = Layout::font(9);
        const auto signature = [&](double x, const QString& title, const std::string& name) {
            p.setPen(Qt::black);
            p.setFont(label);
            p.drawText(QRectF(x, box.top() + 4 * mm, half - 8 * mm, 6 * mm), Qt::AlignLeft, title);
            p.setFont(value);
            p.drawText(QRectF(x, box.top() + 9 * mm, half - 8 * mm, 6 * mm), Qt::AlignLeft,
                       orDash(name));
            p.setPen(QPen(Qt::black, 0.2 * mm));
            p.drawLine(QPointF(x, box.top() + 21 * mm),
                       QPointF(x + half - 12 * mm, box.top() + 21 * mm));
            p.setFont(Layout::font(7));
            p.drawText(QRectF(x, box.top() + 21.5 * mm, half - 8 * mm, 4 * mm), Qt::AlignLeft,
                       Texts::tr("signature, date"));
        };
        signature(box.left(), Texts::tr("Performed by"), certificate.performedBy);
        signature(box.left() + half, Texts::tr("Approved by"), certificate.approvedBy);
    });

    // Every page: the laboratory and the report's number at the top, the page and the
    // reproduction clause at the bottom.
    const core::Laboratory& laboratory = content.laboratory;
    QPainter painter(&writer);
    layout.paint(painter, [&](QPainter& p, int page, int pages) {
        const double width = layout.dots(layout.width());
        p.setPen(Qt::black);
        p.setFont(Layout::font(10, true));
        p.drawText(QRectF(0, 0, width * 0.62, layout.dots(6)), Qt::AlignLeft | Qt::AlignTop,
                   laboratory.name.empty() ? Texts::tr("Calibration laboratory")
                                           : fromUtf8(laboratory.name));
        p.setFont(Layout::font(7.5));
        p.drawText(QRectF(0, layout.dots(5.5), width * 0.62, layout.dots(11)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   fromUtf8(laboratory.address) +
                       (laboratory.accreditation.empty()
                            ? QString()
                            : QStringLiteral("\n") + fromUtf8(laboratory.accreditation)));
        p.setFont(Layout::font(9.5, true));
        p.drawText(QRectF(width * 0.6, 0, width * 0.4, layout.dots(6)),
                   Qt::AlignRight | Qt::AlignTop, Texts::tr("Calibration report"));
        p.setFont(Layout::font(9));
        p.drawText(QRectF(width * 0.6, layout.dots(5.5), width * 0.4, layout.dots(5)),
                   Qt::AlignRight | Qt::AlignTop, Texts::tr("No. %1").arg(reportNumber));
        p.setPen(QPen(Qt::black, layout.dots(0.3)));
        p.drawLine(QPointF(0, layout.dots(18)), QPointF(width, layout.dots(18)));

        const double footer = layout.dots(layout.height() - 9);
        p.setPen(QPen(Qt::black, layout.dots(0.2)));
        p.drawLine(QPointF(0, footer), QPointF(width, footer));
        p.setFont(Layout::font(7.5));
        p.drawText(QRectF(0, footer + layout.dots(1), width * 0.75, layout.dots(8)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   Texts::tr("Report %1. This report shall not be reproduced except in full "
                             "without the written approval of the laboratory. The results "
                             "relate only to the item calibrated.")
                       .arg(reportNumber));
        p.setFont(Layout::font(8.5, true));
        p.drawText(QRectF(width * 0.75, footer + layout.dots(1), width * 0.25, layout.dots(5)),
                   Qt::AlignRight | Qt::AlignTop, Texts::tr("Page %1 of %2").arg(page).arg(pages));
    });
    painter.end();
    return bytes;
}

bool saveCalibrationReport(const core::ReportContent& content, const std::filesystem::path& path,
                           std::string& error)
{
    const QByteArray pdf = calibrationReportPdf(content);
    return core::writeFileAtomically(
        path, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())), &error);
}

void reportApplication(bool english)
{
    if (!QCoreApplication::instance()) {
        // The offscreen platform's chatter (no runtime folder, no display) means nothing to the
        // user of a command-line program; what is critical still goes to stderr.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        });
        // Kept for the process's life: Qt's application must outlive every painter.
        static int argc = 3;
        static char name[] = "qevctl";
        static char option[] = "-platform";
        static char platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        static std::unique_ptr<QGuiApplication> application(new QGuiApplication(argc, argv));
    }
    if (english) return;
    static QTranslator translator;
    if (translator.isEmpty() && translator.load(QStringLiteral(":/i18n/report_ru.qm")))
        QCoreApplication::installTranslator(&translator);
}
