// SPDX-License-Identifier: GPL-3.0-or-later
#include "series_colors.h"

#include <algorithm>
#include <cmath>

namespace {

// WCAG 2's relative luminance of an sRGB colour.
double luminance(const QColor& color)
{
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

}  // namespace

QColor settingsColor(int bgr)
{
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background)
{
    if (contrastRatio(color, background) >= minimumContrast) return color;
    // Towards white on a dark background, towards black on a light one, in small steps so that
    // the colour changes no more than it must.
    const QColor target = luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    QColor mixed = color;
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        mixed = QColor::fromRgbF(
            static_cast<float>(color.redF() + (target.redF() - color.redF()) * t),
            static_cast<float>(color.greenF() + (target.greenF() - color.greenF()) * t),
            static_cast<float>(color.blueF() + (target.blueF() - color.blueF()) * t));
        if (contrastRatio(mixed, background) >= minimumContrast) break;
    }
    return mixed;
}
