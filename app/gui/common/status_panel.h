// SPDX-License-Identifier: GPL-3.0-or-later
// The panels of the main window's status bar, left to right: the thermometer state, the
// transfer state ("xfer: ...", "OK"), the chart statistics, the broker's link (only while the
// window publishes or shows a remote thermometer) and the language switch.
#pragma once

enum class StatusPanel { Device, Transfer, Statistics, Broker, Language };
