// Message boxes, file dialogs and the printer set-up of every window go through Prompts, so
// that window tests replace them (SetPrompts) and run headless without blocking.
#pragma once

#include <QMessageBox>
#include <QString>

class QPrinter;
class QWidget;

// A file dialog's settings. `filter` is in Qt's form: "QEV data files (*.qev);;All files (*)".
struct File_dialog
{
    QString title;
    QString filter;
    QString default_suffix;
    QString file_name;              // pre-filled name
    bool confirm_overwrite = true;  // save dialogs: ask before replacing a file
};

class Prompts
{
public:
    virtual ~Prompts() = default;

    // A message box with `buttons`; returns the button chosen (the escape button, or
    // QMessageBox::NoButton, when the box was closed otherwise). Its caption follows `icon`:
    // "Warning", "Error", "Information", "Confirm", or the program's name for NoIcon.
    virtual QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons) = 0;

    // The chosen file's full name; empty when the dialog was cancelled.
    virtual QString open_file_name(QWidget* parent, const File_dialog& dialog) = 0;
    virtual QString save_file_name(QWidget* parent, const File_dialog& dialog) = 0;

    // The printer set-up dialog for `printer`; true when the user confirmed.
    virtual bool print_setup(QWidget* parent, QPrinter& printer) = 0;
};

// The prompts in use: Qt's message boxes and file dialogs unless replaced.
Prompts& CurrentPrompts();

// Replaces the prompts (nullptr restores Qt's); returns the previous replacement or nullptr.
// The caller keeps ownership.
Prompts* SetPrompts(Prompts* prompts);

// A message box with one OK button.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);

// The caption of a message box with `icon`, in the current language.
QString PromptCaption(QMessageBox::Icon icon);
