// SPDX-License-Identifier: GPL-3.0-or-later
// The live statistics under the chart: for each shown channel the mean, standard deviation,
// smallest and largest value and drift per minute (core::summarizeChannel, the points
// of a right click) over the visible time range or between the cursors.
//
// The figures of a long whole plot take milliseconds per channel, too long for the window's
// thread at every sample: they are worked out on a worker thread over a share of the samples
// (core::SampleShare, a pointer per chunk), at most four times a second however often they are
// asked for. What to summarise is asked of the source only when a computation starts, so that
// a sample costs the window's thread no more than a flag. A result for a range or recording asked
// for before the last request is still shown (it is at most a quarter second old), and the last
// request follows it.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "core/recording/sample_series.h"
#include "core/recording/statistics.h"

class QLabel;
class QTableWidget;
class QTimer;

class StatisticsStrip final : public QWidget
{
    Q_OBJECT
public:
    // Figures computed at most this often.
    static constexpr int intervalMs = 250;

    // A channel shown: its chart channel, name and unit, and the decimals of its values.
    struct Channel
    {
        std::size_t channel = 0;
        QString name;
        QString unit;
        int decimals = 4;
        bool operator==(const Channel&) const = default;
    };
    // What to summarise.
    struct Request
    {
        std::vector<Channel> channels;
        double from = 0;
        double to = 0;
        // What the range is, as the strip's heading shows it.
        QString rangeText;
        bool operator==(const Request&) const = default;
    };

    // Summarises `samples`, which must outlive the strip (it is made and read on the window's
    // thread; its shares go to the worker).
    explicit StatisticsStrip(const core::SampleSeries& samples, QWidget* parent = nullptr);
    // Waits for a computation on its way (milliseconds).
    ~StatisticsStrip() override;

    // What to summarise, asked when a computation starts (on the window's thread).
    void setSource(std::function<Request()> source) { source_ = std::move(source); }
    // The figures are out of date (the samples, the range or the channels changed): new ones
    // follow within intervalMs.
    void invalidate();
    // The figures shown, in the order of the request's channels (empty before the first).
    const std::vector<core::ChannelSummary>& figures() const { return figures_; }
    const Request& shownRequest() const { return shown_; }
    // Work is on its way or waiting for its turn.
    bool pending() const;

signals:
    // New figures are shown.
    void updated();

protected:
    void changeEvent(QEvent* event) override;

private:
    void start();
    void finish(Request request, std::vector<core::ChannelSummary> figures);
    void showFigures();
    void retranslate();

    const core::SampleSeries& samples_;
    QLabel* range_ = nullptr;
    QTableWidget* table_ = nullptr;
    QTimer* turn_ = nullptr;
    QElapsedTimer sinceStart_;
    std::function<Request()> source_;
    bool waiting_ = false;  // out of date, no computation started since
    Request shown_;
    std::vector<core::ChannelSummary> figures_;
    bool running_ = false;

    // Last: joined first when the strip goes, while everything it posts to still exists.
    std::jthread worker_;
};
