// SPDX-License-Identifier: GPL-3.0-or-later
// Help -> About: the program's version and licence, the libraries it is built on with their
// licences, and the selected thermometer's serial number and firmware release.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class AboutDialog final : public QDialog
{
    Q_OBJECT

public:
    // `serial` and `firmware` of the selected thermometer (both empty: none is selected;
    // `firmware` empty alone: the library could not tell it).
    AboutDialog(const QString& serial, const QString& firmware, QWidget* parent = nullptr);

    // The text shown, as plain text (for tests and screen readers).
    QString plainText() const;

    // A USB device release number (binary-coded decimal, as bcdDevice) as a version: 0x0102
    // is "1.02".
    static QString releaseText(unsigned release);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    const QString serial_;
    const QString firmware_;
    QLabel* text_ = nullptr;
    QPushButton* close_ = nullptr;
};
