// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's channel colours: the set the settings choose, made readable on the background
// they are drawn on (a dark palette turns the program's black R2 and dark blue T1 into lines
// nobody sees), and the colour-blind-safe set.
#pragma once

#include <QColor>

#include <array>

#include "core/files/settings.h"

// T1, R1, T2, R2 and the difference, in a set that people with any common colour vision
// deficiency tell apart (Okabe and Ito: blue, vermillion, bluish green, reddish purple,
// orange).
inline const std::array<QColor, 5> colourBlindSafeColors{QColor(0, 114, 178), QColor(213, 94, 0),
                                                         QColor(0, 158, 115), QColor(204, 121, 167),
                                                         QColor(230, 159, 0)};

// A colour as the settings file stores it: 0x00BBGGRR.
QColor settingsColor(int bgr);

// The contrast ratio of two colours as WCAG 2 defines it: 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// Lines and large digits need at least this contrast to their background (WCAG's for
// graphical objects and large text).
inline constexpr double minimumContrast = 3.0;

// `color` as it is when it stands out from `background` by minimumContrast; otherwise moved
// towards white (on a dark background) or black (on a light one) until it does, keeping its
// hue. The program's colours on white are all left as they are.
QColor readableOn(const QColor& color, const QColor& background);
