#include "language.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>
#include <QTranslator>

namespace {

QList<QPointer<QTranslator>>& installed()
{
    static QList<QPointer<QTranslator>> translators;
    return translators;
}

void install(const QString& file)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(file) && QCoreApplication::installTranslator(translator))
        installed().append(translator);
    else
        delete translator;
}

}  // namespace

void setLanguage(bool english)
{
    for (const auto& translator : std::as_const(installed()))
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    installed().clear();

    if (!english) {
        // Qt's own texts first, so that the program's translations win where both exist.
        const QString qtDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (QFile::exists(qtDir + QStringLiteral("/qtbase_ru.qm")))
            install(qtDir + QStringLiteral("/qtbase_ru.qm"));
        const QDir embedded(QStringLiteral(":/i18n"));
        for (const QString& name : embedded.entryList({QStringLiteral("*_ru.qm")}, QDir::Files))
            install(embedded.filePath(name));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}
