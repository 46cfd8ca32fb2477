// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes, file dialogs and the printer set-up of every window go through Prompts, so
// that window tests replace them (setPrompts) and run headless without blocking.
#pragma once

#include <QMessageBox>
#include <QSize>
#include <QString>

class QPrinter;
class QWidget;

// A file dialog's settings. `filter` is in Qt's form: "QEV data files (*.qev);;All files (*)".
struct FileDialog
{
    QString title;
    QString filter;
    QString defaultSuffix;
    QString fileName;              // pre-filled name
    bool confirmOverwrite = true;  // save dialogs: ask before replacing a file
    QString folder;                // where the dialog starts when no name is pre-filled
};

// The user's Documents folder (the desktop's XDG_DOCUMENTS_DIR), or the home folder when the
// desktop names none or it does not exist: where file dialogs start without a file name.
QString documentsFolder();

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
    virtual QString openFileName(QWidget* parent, const FileDialog& dialog) = 0;
    virtual QString saveFileName(QWidget* parent, const FileDialog& dialog) = 0;

    // The printer set-up dialog for `printer`; true when the user confirmed.
    virtual bool printSetup(QWidget* parent, QPrinter& printer) = 0;

    // The width and height in pixels of an image to make, `suggested` at first; an invalid
    // size when the dialog was cancelled.
    virtual QSize imageSize(QWidget* parent, const QSize& suggested) = 0;
};

// The prompts in use: Qt's message boxes and file dialogs unless replaced.
Prompts& currentPrompts();

// Replaces the prompts (nullptr restores Qt's); returns the previous replacement or nullptr.
// The caller keeps ownership.
Prompts* setPrompts(Prompts* prompts);

// A message box with one OK button.
void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);

// The caption of a message box with `icon`, in the current language.
QString promptCaption(QMessageBox::Icon icon);
