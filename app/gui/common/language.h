// SPDX-License-Identifier: GPL-3.0-or-later
// The user-interface language: English (the source texts) or one of the translations embedded
// under :/i18n, one .qm per component and language (`<component>_<code>.qm`, compiled from
// app/i18n/<component>_<code>.ts), plus Qt's own for its dialogs. A language is present when
// at least one component has a translation for it; a component without one shows English.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// "en" first, then "ru", then every other language present in the order of its code: the
// order in which the status bar's language panel steps through them.
QStringList availableLanguages();

// Installs the translators of `code` (one of availableLanguages(), compared ignoring case;
// "en" or an unknown code removes them all) and delivers the resulting QEvent::LanguageChange
// to every widget before it returns, so that every form has retranslated itself when the call
// ends.
void setLanguage(const QString& code);
// English (true) or Russian (false), the two languages the program has always had.
void setLanguage(bool inEnglish);
// A string literal would choose the bool overload: a code is given as a QString.
void setLanguage(const char* code) = delete;
// The language set last ("en" before the first call).
QString currentLanguage();

// The language's name in itself ("English", "Русский", "Deutsch"), for a menu of languages.
QString nativeLanguageName(const QString& code);
// The language panel's label of a language: " ENG", "  RUS" (as they always were), else a
// space and the language's three-letter code (" DEU").
QString languageLabel(const QString& code);
// The language after `code` in availableLanguages() (the first after the last).
QString nextLanguage(const QString& code);

// The language to start with: `stored` (from qev.ini) when it is present, else the first of
// `preferred` (the environment's, core::preferredLanguages) that is present, else English.
QString chooseLanguage(const std::string& stored, const std::vector<std::string>& preferred);
