// SPDX-License-Identifier: GPL-3.0-or-later
// Help -> Help (F1): how the program is used, in a few steps, and every keyboard shortcut,
// listed from the menus' own actions (so the list is the keys as they are, in the language
// shown), with the keys of the pages and the calculator.
#pragma once

#include <QDialog>
#include <QList>

class QAction;
class QMenuBar;
class QPushButton;
class QTextBrowser;

class HelpDialog final : public QDialog
{
    Q_OBJECT

public:
    // `menus`: the main window's menu bar, whose actions' shortcuts are listed.
    explicit HelpDialog(const QMenuBar* menus, QWidget* parent = nullptr);

    QString plainText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    const QMenuBar* menus_;
    QTextBrowser* text_ = nullptr;
    QPushButton* close_ = nullptr;
};
