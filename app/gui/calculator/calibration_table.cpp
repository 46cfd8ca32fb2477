// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "messages.h"

const QColor CalibrationTable::selectionColor{216, 228, 248};

namespace {

const QString excludedMark = QStringLiteral(" \u00d7");
constexpr int headerHeight = 48;
constexpr int pointRowHeight = 24;
constexpr int numberWidth = 30;
constexpr int excludedWidth = 24;
constexpr int errorWidth = 84;
constexpr int textLeft = 16;

// Columns 2 to 4: white, light blue where a selection of several cells covers them, grey
// italic text in an excluded row; the text 16 pixels from the left.
class PointDelegate final : public QStyledItemDelegate
{
public:
    explicit PointDelegate(CalibrationTable* table) : QStyledItemDelegate(table), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        if (index.column() == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->save();
        painter->fillRect(option.rect, selected && table_->multiCellSelection()
                                           ? CalibrationTable::selectionColor
                                           : QColor(Qt::white));
        QFont font = option.font;
        QColor color(Qt::black);
        if (table_->isExcluded(index.row() + 1)) {
            font.setItalic(true);
            color = Qt::gray;
        }
        painter->setFont(font);
        painter->setPen(color);
        const QRect textRect = option.rect.adjusted(textLeft, 0, -2, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                        textRect.width()));
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = option.rect.adjusted(1, 1, -1, -1);
            focus.backgroundColor = Qt::white;
            table_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, table_);
        }
        painter->restore();
    }

private:
    CalibrationTable* table_;
};

}  // namespace

CalibrationTable::CalibrationTable(QWidget* parent) : QTableWidget(rows, columns, parent)
{
    setItemDelegate(new PointDelegate(this));
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    for (int row = 0; row < rows; ++row) {
        auto* number = new QTableWidgetItem(QStringLiteral(" %1").arg(row + 1));
        setVerticalHeaderItem(row, number);
        for (int column = 0; column < columns; ++column) {
            auto* item = new QTableWidgetItem;
            if (column == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            setItem(row, column, item);
        }
    }
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(pointRowHeight);
    verticalHeader()->setFixedWidth(numberWidth);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setFixedHeight(headerHeight);
    horizontalHeader()->setMinimumSectionSize(excludedWidth);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    setColumnWidth(0, excludedWidth);
    setColumnWidth(errorColumn - 1, errorWidth);
    // The corner above the row numbers shows "#".
    if (auto* corner = findChild<QAbstractButton*>()) corner->installEventFilter(this);
    // Going from several selected cells to one changes the colour of the remaining one too.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, viewport(),
            qOverload<>(&QWidget::update));
    updateTitles();
    setCurrentCell(0, 1);
}

QString CalibrationTable::text(int row, int column) const
{
    const QTableWidgetItem* cell = item(row - 1, column - 1);
    return cell ? cell->text() : QString();
}

void CalibrationTable::setText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* cell = item(row - 1, column - 1)) cell->setText(text);
}

bool CalibrationTable::isExcluded(int row) const
{
    return !text(row, excludedColumn).isEmpty();
}

void CalibrationTable::toggleExcluded(int row)
{
    setText(row, excludedColumn, isExcluded(row) ? QString() : excludedMark);
    viewport()->update();
}

void CalibrationTable::goTo(int row, int column)
{
    setCurrentCell(row - 1, column - 1, QItemSelectionModel::ClearAndSelect);
}

QTableWidgetSelectionRange CalibrationTable::selectionRange() const
{
    const auto ranges = selectedRanges();
    if (ranges.isEmpty()) return {currentRow(), currentColumn(), currentRow(), currentColumn()};
    // One rectangle (contiguous selection); the bounding one should there ever be more.
    int top = rows, left = columns, bottom = -1, right = -1;
    for (const auto& range : ranges) {
        top = std::min(top, range.topRow());
        left = std::min(left, range.leftColumn());
        bottom = std::max(bottom, range.bottomRow());
        right = std::max(right, range.rightColumn());
    }
    return {top, left, bottom, right};
}

bool CalibrationTable::multiCellSelection() const
{
    const auto range = selectionRange();
    return range.rowCount() * range.columnCount() > 1;
}

QString CalibrationTable::selectionText() const
{
    const auto range = selectionRange();
    QString out;
    if (range.topRow() < 0 || range.leftColumn() < 0) return out;
    for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
        for (int column = range.leftColumn(); column <= range.rightColumn(); ++column) {
            if (column > range.leftColumn()) out += QLatin1Char('\t');
            out += text(row + 1, column + 1);
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

void CalibrationTable::pasteText(const QString& text)
{
    const auto range = selectionRange();
    const int firstColumn = range.leftColumn() + 1;
    if (firstColumn != 2 && firstColumn != 3) return;
    int row = range.topRow() + 1;
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(QLatin1Char('\r')); end >= 0;
         end = text.indexOf(QLatin1Char('\r'), start), ++row) {
        const QString line = text.mid(start, end - start);
        start = end + 1;
        if (start < text.size() && text.at(start) == QLatin1Char('\n')) ++start;
        if (row > rows) continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        for (int i = 0; i < fields.size() && firstColumn + i < errorColumn; ++i)
            setText(row, firstColumn + i, fields.at(i));
    }
    viewport()->update();
}

void CalibrationTable::copyToClipboard() const
{
    QApplication::clipboard()->setText(selectionText());
}

void CalibrationTable::pasteFromClipboard()
{
    pasteText(QApplication::clipboard()->text());
}

void CalibrationTable::clearSelectedCells()
{
    const auto range = selectionRange();
    for (int row = range.topRow(); row <= range.bottomRow(); ++row)
        for (int column = range.leftColumn(); column <= range.rightColumn(); ++column)
            setText(row + 1, column + 1, {});
    viewport()->update();
}

void CalibrationTable::setTemperatureSource(bool temperature)
{
    temperatureSource_ = temperature;
    updateTitles();
}

void CalibrationTable::updateTitles()
{
    const QString degrees = QStringLiteral("\u00b0C");
    setHorizontalHeaderLabels({
        QStringLiteral("\u00d7"),
        message(CalculatorMessage::StandardTemperature) + QLatin1Char('\n') + degrees,
        temperatureSource_ ? QStringLiteral("T QEV\n") + degrees
                           : QStringLiteral("R QEV\n") + message(CalculatorMessage::Ohm),
        QStringLiteral("\u0394\n") + degrees,
    });
}

void CalibrationTable::fitColumnWidths()
{
    const int share = std::max(40, (width() - numberWidth - excludedWidth - errorWidth - 25) / 2);
    setColumnWidth(1, share);
    setColumnWidth(2, share);
}

void CalibrationTable::keyPressEvent(QKeyEvent* event)
{
    // The cell editor has the keys while it is open; these act only outside it.
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const int key = event->key();
    if ((control && key == Qt::Key_V) || (shift && key == Qt::Key_Insert)) {
        pasteFromClipboard();
    } else if (control && (key == Qt::Key_C || key == Qt::Key_Insert)) {
        copyToClipboard();
    } else if (key == Qt::Key_Home) {
        goTo(control ? 1 : currentRowNumber(), 1);
    } else if (key == Qt::Key_End) {
        goTo(control ? rows : currentRowNumber(), columns);
    } else if (control && key == Qt::Key_A) {
        selectAll();
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        clearSelectedCells();
    } else if (key == Qt::Key_Space && currentColumnNumber() == excludedColumn) {
        toggleExcluded(currentRowNumber());
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
               currentColumnNumber() != excludedColumn && !editing()) {
        edit(currentIndex());
    } else {
        QTableWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CalibrationTable::mousePressEvent(QMouseEvent* event)
{
    QTableWidget::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() == 0)
        toggleExcluded(index.row() + 1);
}

bool CalibrationTable::eventFilter(QObject* watched, QEvent* event)
{
    auto* corner = qobject_cast<QAbstractButton*>(watched);
    if (corner && event->type() == QEvent::Paint) {
        QStylePainter painter(corner);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.rect = corner->rect();
        option.text = QStringLiteral("#");
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::OnlyOneSection;
        painter.drawControl(QStyle::CE_Header, option);
        return true;
    }
    return QTableWidget::eventFilter(watched, event);
}
