// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QIcon>
#include <QPrintDialog>
#include <QSpinBox>
#include <QStandardPaths>

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) return documents;
    return QDir::homePath();
}

namespace {

// Button texts of the message boxes, translated with the program's own tables so that they
// follow the language switch even without Qt's translations installed.
QString buttonText(QMessageBox::StandardButton button)
{
    switch (button) {
        case QMessageBox::Ok:
            return QCoreApplication::translate("Prompts", "&OK");
        case QMessageBox::Yes:
            return QCoreApplication::translate("Prompts", "&Yes");
        case QMessageBox::No:
            return QCoreApplication::translate("Prompts", "&No");
        case QMessageBox::Cancel:
            return QCoreApplication::translate("Prompts", "&Cancel");
        case QMessageBox::Discard:
            return QCoreApplication::translate("Prompts", "&Delete");
        default:
            return {};
    }
}

class QtPrompts final : public Prompts
{
public:
    QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons) override
    {
        QMessageBox box(icon, promptCaption(icon), text, buttons, parent);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        for (auto* button : box.buttons()) {
            const QString label = buttonText(box.standardButton(button));
            if (!label.isEmpty()) button->setText(label);
            button->setIcon(QIcon());
        }
        if (buttons.testFlag(QMessageBox::Yes))
            box.setDefaultButton(QMessageBox::Yes);
        else if (buttons.testFlag(QMessageBox::Ok))
            box.setDefaultButton(QMessageBox::Ok);
        const int result = box.exec();
        return static_cast<QMessageBox::StandardButton>(result);
    }

    QString openFileName(QWidget* parent, const FileDialog& dialog) override
    {
        return run(parent, dialog, QFileDialog::AcceptOpen);
    }

    QString saveFileName(QWidget* parent, const FileDialog& dialog) override
    {
        return run(parent, dialog, QFileDialog::AcceptSave);
    }

    bool printSetup(QWidget* parent, QPrinter& printer) override
    {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    QSize imageSize(QWidget* parent, const QSize& suggested) override
    {
        QDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("ImageSizeDialog"));
        dialog.setWindowTitle(QCoreApplication::translate("Prompts", "Image size"));
        auto* form = new QFormLayout(&dialog);
        const auto field = [&](const char* name, int value) {
            auto* box = new QSpinBox(&dialog);
            box->setObjectName(QLatin1String(name));
            // From a thumbnail to a poster; the pixels of the largest still fit in memory.
            box->setRange(16, 10000);
            box->setValue(value);
            box->setSuffix(QCoreApplication::translate("Prompts", " px"));
            return box;
        };
        QSpinBox* width = field("ImageWidth", suggested.width());
        QSpinBox* height = field("ImageHeight", suggested.height());
        form->addRow(QCoreApplication::translate("Prompts", "&Width:"), width);
        form->addRow(QCoreApplication::translate("Prompts", "&Height:"), height);
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        form->addRow(buttons);
        if (dialog.exec() != QDialog::Accepted) return {};
        return {width->value(), height->value()};
    }

private:
    static QString run(QWidget* parent, const FileDialog& settings, QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(parent, settings.title, settings.folder, settings.filter);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        dialog.setDefaultSuffix(settings.defaultSuffix);
        if (!settings.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!settings.fileName.isEmpty()) dialog.selectFile(settings.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().constFirst();
    }
};

Prompts* replacement = nullptr;

}  // namespace

Prompts& currentPrompts()
{
    static QtPrompts qtPrompts;
    return replacement ? *replacement : qtPrompts;
}

Prompts* setPrompts(Prompts* prompts)
{
    Prompts* previous = replacement;
    replacement = prompts;
    return previous;
}

void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    currentPrompts().ask(parent, icon, text, QMessageBox::Ok);
}

QString promptCaption(QMessageBox::Icon icon)
{
    switch (icon) {
        case QMessageBox::Warning:
            return QCoreApplication::translate("Prompts", "Warning");
        case QMessageBox::Critical:
            return QCoreApplication::translate("Prompts", "Error");
        case QMessageBox::Information:
            return QCoreApplication::translate("Prompts", "Information");
        case QMessageBox::Question:
            return QCoreApplication::translate("Prompts", "Confirm");
        default:
            return QStringLiteral("QevGraph");
    }
}
