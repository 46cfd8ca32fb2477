// SPDX-License-Identifier: GPL-3.0-or-later
// Prompts for window and page tests: every message box and file dialog recorded and answered
// at once, so that tests run headless without blocking.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include "prompts.h"

namespace gui_test {

// Records every message box and answers it from `answers`, or, when none is left, with the
// cautious choice (Cancel, then No, then OK). File dialogs are recorded and answered from
// `fileAnswers` (cancelled when none is left); the print set-up prints to the PDF file
// `printTo` (cancelled when it is empty).
class RecordedPrompts final : public Prompts
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    QMessageBox::StandardButton ask(QWidget* /*parent*/, QMessageBox::Icon icon,
                                    const QString& text,
                                    QMessageBox::StandardButtons buttons) override
    {
        boxes.append({icon, text, buttons});
        if (onAsk) std::exchange(onAsk, {})();  // once, while the box would be open
        if (!answers.isEmpty()) return answers.takeFirst();
        if (buttons.testFlag(QMessageBox::Cancel)) return QMessageBox::Cancel;
        if (buttons.testFlag(QMessageBox::No)) return QMessageBox::No;
        return QMessageBox::Ok;
    }
    QString openFileName(QWidget* /*parent*/, const FileDialog& dialog) override
    {
        return fileDialog(dialog);
    }
    QString saveFileName(QWidget* /*parent*/, const FileDialog& dialog) override
    {
        return fileDialog(dialog);
    }
    bool printSetup(QWidget* /*parent*/, QPrinter& printer) override
    {
        ++printDialogs;
        if (printTo.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    }

    // The size asked for is `imageAnswer`, or the one suggested when that is invalid.
    QSize imageSize(QWidget* /*parent*/, const QSize& suggested) override
    {
        ++imageDialogs;
        return imageAnswer.isValid() ? imageAnswer : suggested;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto& box : boxes) out << box.text;
        return out;
    }

    void clear()
    {
        boxes.clear();
        answers.clear();
        dialogs.clear();
        fileAnswers.clear();
        printTo.clear();
        printDialogs = 0;
        imageAnswer = {};
        imageDialogs = 0;
        onAsk = {};
    }

    QList<Box> boxes;
    QList<QMessageBox::StandardButton> answers;
    // Runs while the next message box is "open" (as a box's own event loop would run events).
    std::function<void()> onAsk;
    QList<FileDialog> dialogs;
    QStringList fileAnswers;
    QString printTo;
    int printDialogs = 0;
    QSize imageAnswer;
    int imageDialogs = 0;

private:
    QString fileDialog(const FileDialog& dialog)
    {
        dialogs.append(dialog);
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }
};

}  // namespace gui_test
