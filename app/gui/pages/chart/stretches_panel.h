// SPDX-License-Identifier: GPL-3.0-or-later
// The stable stretches of the recording beside the chart: the way from a comparison
// calibration's recording to the calculator's points.
//
// The user picks the reference channel and the channel under test, and the reference standard
// on the reference channel (from the register): with one, t std is its equation applied to the
// reference's mean resistance over the stretch; without, the reference's mean temperature.
// "Find stable stretches" looks for the stretches in which both temperatures hold
// still (core::findStretches: a window of at least W minutes with a deviation below S and a
// drift below D per minute; W, S and D adjustable, a stirred bath's defaults). The search runs
// on a worker thread over a copy of the three channels it needs (the reference's
// temperature, the test channel's temperature and resistance), so the window goes on and the
// recording may grow or be cleared meanwhile; a result whose recording was cleared or replaced
// is dropped. A Shift+drag on the chart adds a stretch by hand. The list shows each stretch's
// times, means and deviations; the chart shades them, ticked ones stronger. "Send to
// calculator" puts the ticked stretches into the calculator's table in time order: t std, the
// test channel's mean temperature or resistance as the reading (as the calculator's source
// asks), the reference's mean resistance and each point's standard uncertainty (the means'
// with the samples' autocorrelation, the readout's resolution, the standard's certificate),
// after a question when the table holds points.
#pragma once

#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "calibration_points.h"
#include "core/files/recording_document.h"
#include "core/recording/stretches.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

class ChartPlot;
class StandardsRegister;

namespace core {
struct ReferenceStandard;
}

class StretchesPanel final : public QWidget, private core::RecordingObserver
{
    Q_OBJECT
public:
    // Statistics of a stretch, in this order.
    enum Measured {
        ReferenceTemperature,
        TestTemperature,
        TestResistance,
        ReferenceResistance,
        // The chart's difference series (T1 - T2 in mK or R1 - R2 in mΩ), whichever channel is
        // the reference.
        Difference,
        measuredCount
    };

    struct Stretch
    {
        core::Stretch measured;  // channels: the Measured values
        bool ticked = true;
        bool byHand = false;
    };

    // The stretches of `document`'s recording; `document` and `plot` must outlive the panel.
    StretchesPanel(core::RecordingDocument& document, ChartPlot& plot, QWidget* parent = nullptr);
    ~StretchesPanel() override;

    // Where "Send to calculator" puts the points (called when sending; null: nowhere).
    void setCalibrationTarget(std::function<CalibrationPointsTarget*()> target);
    // The register the reference standard is chosen from (nullptr: none). The caller keeps
    // ownership.
    void setStandards(StandardsRegister* standards);
    // The chart channel the difference column shows the mean of, with its name and unit for
    // the column's heading.
    void setDifferenceChannel(std::size_t channel, const QString& name, const QString& unit);
    // The chosen standard (nullptr: the reference's temperature is t std).
    const core::ReferenceStandard* standard() const;
    void selectStandard(const QString& id);
    // t std of a stretch: through the standard from the reference's resistance, else the
    // reference's temperature; NaN when there is none.
    double standardTemperature(const core::Stretch& measured) const;

    // Other thermometers recorded with this one on one time base (Record all): their channels
    // are offered as the reference and as the channel under test beside this recording's
    // (listed as "SERIAL: channel N"), and their samples are matched to this recording's by
    // time, within `tolerance` seconds (core::copyMatchedChannels). A choice of a thermometer
    // that is no longer listed goes back to this recording's channel. The recordings must
    // outlive their place here: set the list again (empty) before they go.
    struct OtherRecording
    {
        QString serial;
        const core::Recording* recording = nullptr;
    };
    void setOtherRecordings(std::vector<OtherRecording> others, double tolerance);

    const std::vector<Stretch>& stretches() const { return stretches_; }
    bool searching() const { return searching_; }
    // The chart channels (0: channel 1, 1: channel 2) of the reference and the test, and the
    // thermometers they are on (empty: this recording's).
    int referenceChannel() const;
    int testChannel() const;
    QString referenceThermometer() const;
    QString testThermometer() const;
    // Chooses the reference or the test: channel 0 or 1 of `serial`'s recording (empty: this
    // one's). False when it is not listed.
    bool chooseReference(const QString& serial, int channel);
    bool chooseTest(const QString& serial, int channel);
    core::StretchSettings settings() const;

    // Starts the search over the whole recording (nothing when one is running).
    void findStretches();
    // Adds the stretch [from, to] made by hand, ticked.
    void addStretch(double from, double to);
    // Ticks or unticks stretch `index`.
    void setTicked(std::size_t index, bool ticked);
    // Removes the stretches whose rows are selected in the list.
    void removeSelected();
    void sendToCalculator();

    // Wide enough for the list's columns.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    // Delete in the list removes the selected stretches.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // --- core::RecordingObserver: the recording was cleared or replaced ---
    void onCleared() override { forget(); }
    void onLoaded() override { forget(); }

    // The stretches and any search under way go.
    void forget();
    void finishSearch(unsigned generation, std::vector<core::Stretch> found);
    // The list, the shading and the buttons from stretches_.
    void showStretches();
    void retranslate();
    void fillStandards();
    // The statistics of the Measured channels over [from, to].
    core::Stretch measure(double from, double to) const;
    // The chart channels the search copies, in Measured order, with their recordings.
    std::array<core::ChannelSource, measuredCount> copiedChannels() const;
    // The Measured channels over [from, to] (all of the recording by default).
    core::SampleChannels copy(double from = -std::numeric_limits<double>::infinity(),
                              double to = std::numeric_limits<double>::infinity()) const;
    // The choices of the two lists: this recording's channels, then the others'.
    struct Source
    {
        QString serial;  // empty: this recording
        const core::Recording* recording = nullptr;
        int channel = 0;
    };
    const Source& source(const QComboBox* box) const;
    bool choose(QComboBox* box, const QString& serial, int channel);
    void fillSources();

    const core::Recording& recording_;
    std::vector<Source> sources_;
    double matchTolerance_ = 0.5;
    ChartPlot& plot_;
    std::function<CalibrationPointsTarget*()> target_;
    StandardsRegister* standards_ = nullptr;
    std::vector<Stretch> stretches_;
    bool searching_ = false;
    std::size_t differenceChannel_ = core::temperatureDifference;
    QString differenceHeading_;
    // Counts the recordings the panel has seen: a search's result is for one of them.
    unsigned generation_ = 0;

    QLabel* title_ = nullptr;
    QLabel* referenceLabel_ = nullptr;
    QComboBox* referenceCombo_ = nullptr;
    QLabel* testLabel_ = nullptr;
    QComboBox* testCombo_ = nullptr;
    QLabel* standardLabel_ = nullptr;
    QComboBox* standardCombo_ = nullptr;
    QPushButton* standardsButton_ = nullptr;
    QLabel* windowLabel_ = nullptr;
    QDoubleSpinBox* windowSpin_ = nullptr;
    QLabel* deviationLabel_ = nullptr;
    QDoubleSpinBox* deviationSpin_ = nullptr;
    QLabel* driftLabel_ = nullptr;
    QDoubleSpinBox* driftSpin_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QLabel* status_ = nullptr;

    // Last: joined first when the panel goes, while everything it posts to still exists.
    std::jthread worker_;
};
