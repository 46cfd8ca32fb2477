// SPDX-License-Identifier: GPL-3.0-or-later
#include "standards_register.h"

StandardsRegister::StandardsRegister(std::filesystem::path path, QObject* parent)
    : QObject(parent), path_(std::move(path))
{
}

const core::ReferenceStandard* StandardsRegister::find(const QString& id) const
{
    return core::findStandard(standards_, id.toStdString());
}

QString StandardsRegister::load()
{
    if (path_.empty()) return {};
    core::StandardsLoad load = core::loadStandards(path_);
    if (!load.ok) return QString::fromLocal8Bit(load.error.c_str());
    standards_ = std::move(load.standards);
    emit changed();
    QStringList skipped;
    for (const std::string& text : load.skipped) skipped << QString::fromUtf8(text.c_str());
    return skipped.join(QLatin1Char('\n'));
}

bool StandardsRegister::replace(std::vector<core::ReferenceStandard> standards, QString& error)
{
    standards_ = std::move(standards);
    emit changed();
    if (path_.empty()) return true;
    const core::WriteResult saved = core::saveStandards(path_, standards_);
    if (!saved.ok) error = QString::fromLocal8Bit(saved.error.c_str());
    return saved.ok;
}
