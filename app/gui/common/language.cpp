// SPDX-License-Identifier: GPL-3.0-or-later
#include "language.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTranslator>

#include <algorithm>

namespace {

const QString english = QStringLiteral("en");
const QString russian = QStringLiteral("ru");

QList<QPointer<QTranslator>>& installed()
{
    static QList<QPointer<QTranslator>> translators;
    return translators;
}

QString& current()
{
    static QString code = english;
    return code;
}

void install(const QString& file)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(file) && QCoreApplication::installTranslator(translator))
        installed().append(translator);
    else
        delete translator;
}

// The embedded translations: "<component>_<code>.qm", the component a word without '_'.
const QRegularExpression& translationName()
{
    static const QRegularExpression name(QStringLiteral("^[a-z0-9]+_([A-Za-z0-9_]+)\\.qm$"));
    return name;
}

QString present(const QString& code)
{
    for (const QString& known : availableLanguages())
        if (known.compare(code, Qt::CaseInsensitive) == 0) return known;
    return {};
}

}  // namespace

QStringList availableLanguages()
{
    static const QStringList languages = [] {
        QStringList codes;
        const QDir embedded(QStringLiteral(":/i18n"));
        for (const QString& name : embedded.entryList({QStringLiteral("*.qm")}, QDir::Files)) {
            const auto match = translationName().match(name);
            if (match.hasMatch() && !codes.contains(match.captured(1))) codes << match.captured(1);
        }
        codes.removeAll(english);
        std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
            if ((a == russian) != (b == russian)) return a == russian;
            return a < b;
        });
        codes.prepend(english);
        return codes;
    }();
    return languages;
}

void setLanguage(const QString& code)
{
    for (const auto& translator : std::as_const(installed()))
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    installed().clear();

    const QString language = present(code);
    current() = language.isEmpty() ? english : language;
    if (current() != english) {
        // Qt's own texts first, so that the program's translations win where both exist.
        const QString qtFile = QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                               QStringLiteral("/qtbase_") + current() + QStringLiteral(".qm");
        if (QFile::exists(qtFile)) install(qtFile);
        const QDir embedded(QStringLiteral(":/i18n"));
        for (const QString& name : embedded.entryList({QStringLiteral("*.qm")}, QDir::Files)) {
            const auto match = translationName().match(name);
            if (match.hasMatch() && match.captured(1) == current())
                install(embedded.filePath(name));
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

void setLanguage(bool inEnglish)
{
    setLanguage(inEnglish ? english : russian);
}

QString currentLanguage()
{
    return current();
}

QString nativeLanguageName(const QString& code)
{
    // QLocale names English after a country ("American English").
    if (code == english) return QStringLiteral("English");
    QString name = QLocale(code).nativeLanguageName();
    if (name.isEmpty()) return code;
    name[0] = name.at(0).toUpper();
    return name;
}

QString languageLabel(const QString& code)
{
    if (code == english) return QStringLiteral(" ENG");
    if (code == russian) return QStringLiteral("  RUS");
    const QString iso =
        QLocale::languageToCode(QLocale(code).language(), QLocale::ISO639Part2T).toUpper();
    return QLatin1Char(' ') + (iso.isEmpty() ? code.toUpper() : iso);
}

QString nextLanguage(const QString& code)
{
    const QStringList languages = availableLanguages();
    const qsizetype at = languages.indexOf(present(code));
    return languages.at(at < 0 ? 0 : (at + 1) % languages.size());
}

QString chooseLanguage(const std::string& stored, const std::vector<std::string>& preferred)
{
    if (!stored.empty()) {
        const QString language = present(QString::fromStdString(stored));
        return language.isEmpty() ? english : language;
    }
    for (const std::string& code : preferred) {
        const QString language = present(QString::fromStdString(code));
        if (!language.isEmpty()) return language;
    }
    return english;
}
