// The residual plot under the calculator's table: Δ of every point against its standard
// temperature, points that take part filled, excluded points hollow, and the zero line.
// Calculate and Error refresh it; the report draws it too.
#pragma once

#include <qcustomplot.h>

#include <vector>

#include "core/calibration.h"

class ResidualPlot final : public QCustomPlot
{
    Q_OBJECT

public:
    explicit ResidualPlot(QWidget* parent = nullptr);

    // `used`: the points of the error report; `excluded`: excluded rows that have numbers.
    void setResiduals(const std::vector<core::PointError>& used,
                      const std::vector<core::PointError>& excluded);
    void clearResiduals();
    bool empty() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void fitRanges();
};
