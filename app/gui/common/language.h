// The user-interface language: English (the source texts) or Russian (every translation
// embedded under :/i18n, one .qm per component, plus Qt's own for its dialogs).
#pragma once

// Installs the Russian translators, or removes them for English, and delivers the resulting
// QEvent::LanguageChange to every widget before it returns, so that every form has
// retranslated itself when the call ends.
void setLanguage(bool english);
