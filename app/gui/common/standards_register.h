// SPDX-License-Identifier: GPL-3.0-or-later
// The register of reference standards the windows share (core/calibration/reference_standards.h):
// the calculator and the chart's stable stretches pick a standard from it, the standards dialog
// edits it. One per program, owned by the main window; it announces every change.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <vector>

#include "core/calibration/reference_standards.h"

class StandardsRegister final : public QObject
{
    Q_OBJECT

public:
    // `path` empty: a register kept in memory only (a window shown on its own).
    explicit StandardsRegister(std::filesystem::path path = {}, QObject* parent = nullptr);

    const std::filesystem::path& path() const { return path_; }
    const std::vector<core::ReferenceStandard>& standards() const { return standards_; }
    // The standard `id` (letter case ignored), or nullptr.
    const core::ReferenceStandard* find(const QString& id) const;

    // Reads the file; what it could not use, or why it could not be read, comes back as text
    // (empty: all was well). A missing file is an empty register.
    QString load();
    // Takes `standards` and writes the file; false with the reason in `error` (the register
    // then keeps the new standards, the file its old ones).
    bool replace(std::vector<core::ReferenceStandard> standards, QString& error);

signals:
    void changed();

private:
    std::filesystem::path path_;
    std::vector<core::ReferenceStandard> standards_;
};
