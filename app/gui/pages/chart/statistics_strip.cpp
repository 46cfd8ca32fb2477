// SPDX-License-Identifier: GPL-3.0-or-later
#include "statistics_strip.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "core/base/numbers.h"

namespace {

enum Column {
    ChannelColumn,
    CountColumn,
    MeanColumn,
    DeviationColumn,
    MinColumn,
    MaxColumn,
    DriftColumn,
    columnCount
};

// What the user reads: the user's decimal separator; "-" for no figure.
QString fixed(double value, int decimals)
{
    if (!std::isfinite(value)) return QStringLiteral("-");
    return QString::fromStdString(
        core::formatFixed(value, decimals, 0, core::localFormat().decimalSeparator));
}

QString general(double value)
{
    if (!std::isfinite(value)) return QStringLiteral("-");
    return QString::fromStdString(
        core::formatGeneral(value, 4, core::localFormat().decimalSeparator));
}

}  // namespace

StatisticsStrip::StatisticsStrip(const core::SampleSeries& samples, QWidget* parent)
    : QWidget(parent), samples_(samples)
{
    setObjectName(QStringLiteral("StatisticsStrip"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    range_ = new QLabel(this);
    range_->setObjectName(QStringLiteral("StatisticsRange"));
    table_ = new QTableWidget(0, columnCount, this);
    table_->setObjectName(QStringLiteral("StatisticsTable"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(range_);
    layout->addWidget(table_);
    turn_ = new QTimer(this);
    turn_->setSingleShot(true);
    connect(turn_, &QTimer::timeout, this, &StatisticsStrip::start);
    retranslate();
    showFigures();
}

StatisticsStrip::~StatisticsStrip() = default;

bool StatisticsStrip::pending() const
{
    return running_ || waiting_;
}

void StatisticsStrip::invalidate()
{
    waiting_ = true;
    if (running_ || turn_->isActive()) return;
    const qint64 since = sinceStart_.isValid() ? sinceStart_.elapsed() : intervalMs;
    if (since >= intervalMs)
        start();
    else
        turn_->start(static_cast<int>(intervalMs - since));
}

void StatisticsStrip::start()
{
    if (!waiting_ || running_) return;
    waiting_ = false;
    Request request = source_ ? source_() : Request{};
    // Taken here, on the thread that appends: the worker reads the samples of now only.
    auto share = std::make_shared<const core::SampleShare>(samples_.share());
    if (worker_.joinable()) worker_.join();  // it has posted its result already
    running_ = true;
    sinceStart_.start();
    worker_ = std::jthread([this, share, request = std::move(request)]() mutable {
        std::vector<core::ChannelSummary> figures;
        for (const Channel& channel : request.channels)
            figures.push_back(
                core::summarizeChannel(*share, channel.channel, request.from, request.to));
        QMetaObject::invokeMethod(
            this,
            [this, request = std::move(request), figures = std::move(figures)]() mutable {
                finish(std::move(request), std::move(figures));
            },
            Qt::QueuedConnection);
    });
}

void StatisticsStrip::finish(Request request, std::vector<core::ChannelSummary> figures)
{
    // One computation at a time: this is the one started last.
    running_ = false;
    shown_ = std::move(request);
    figures_ = std::move(figures);
    showFigures();
    emit updated();
    // Out of date again meanwhile: the next turn comes a quarter second after this one's start.
    if (waiting_) invalidate();
}

void StatisticsStrip::showFigures()
{
    range_->setText(shown_.rangeText);
    const int rows = static_cast<int>(shown_.channels.size());
    if (table_->rowCount() != rows) {
        table_->setRowCount(rows);
        // Exactly as high as its rows: the chart above keeps the rest.
        const int height = table_->horizontalHeader()->sizeHint().height() +
                           rows * table_->verticalHeader()->defaultSectionSize() +
                           2 * table_->frameWidth();
        table_->setFixedHeight(height);
    }
    for (int row = 0; row < rows; ++row) {
        const Channel& channel = shown_.channels[static_cast<std::size_t>(row)];
        const core::ChannelSummary& f = figures_[static_cast<std::size_t>(row)];
        const QString texts[columnCount] = {
            channel.name + QStringLiteral(", ") + channel.unit,
            QString::number(f.count),
            fixed(f.statistics.mean, channel.decimals + 1),
            general(f.statistics.rms),
            fixed(f.min, channel.decimals),
            fixed(f.max, channel.decimals),
            general(f.driftPerMinute),
        };
        for (int column = 0; column < columnCount; ++column) {
            QTableWidgetItem* item = table_->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(column == ChannelColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                               : Qt::AlignRight | Qt::AlignVCenter);
                table_->setItem(row, column, item);
            }
            if (item->text() != texts[column]) item->setText(texts[column]);
        }
    }
}

void StatisticsStrip::retranslate()
{
    table_->setHorizontalHeaderLabels({tr("Channel"), tr("n"), tr("Mean"), tr("Std. dev."),
                                       tr("Min"), tr("Max"), tr("Drift /min")});
    table_->setAccessibleName(tr("Statistics of the channels shown"));
    setToolTip(
        tr("Mean, standard deviation, smallest and largest value and drift per minute "
           "of each channel shown, over the visible time or between the cursors"));
}

void StatisticsStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}
