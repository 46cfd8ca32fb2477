// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <qcustomplot.h>

namespace {

QString row(const QString& name, const QString& version, const QString& licence)
{
    return QStringLiteral("<tr><td>%1</td><td>&nbsp;%2&nbsp;</td><td>%3</td></tr>")
        .arg(name.toHtmlEscaped(), version.toHtmlEscaped(), licence.toHtmlEscaped());
}

}  // namespace

AboutDialog::AboutDialog(const QString& serial, const QString& firmware, QWidget* parent)
    : QDialog(parent), serial_(serial), firmware_(firmware)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/images/qevgraph.svg")).pixmap(64, 64));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("AboutText"));
    text_->setTextFormat(Qt::RichText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    // A button of its own: the box would put Qt's text, without a mnemonic, back on a
    // standard Close button at every language change.
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("AboutButtons"));
    close_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    close_->setObjectName(QStringLiteral("AboutCloseBtn"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    retranslate();
}

QString AboutDialog::plainText() const
{
    QTextDocument document;
    document.setHtml(text_->text());
    return document.toPlainText();
}

QString AboutDialog::releaseText(unsigned release)
{
    const unsigned major = ((release >> 12) & 0xF) * 10 + ((release >> 8) & 0xF);
    return QStringLiteral("%1.%2%3").arg(major).arg((release >> 4) & 0xF).arg(release & 0xF);
}

void AboutDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void AboutDialog::retranslate()
{
    setWindowTitle(tr("About QevGraph"));
    close_->setText(tr("&Close"));

    QString thermometer;
    if (serial_.isEmpty())
        thermometer = tr("No thermometer is selected.");
    else if (firmware_.isEmpty())
        thermometer = tr("Thermometer %1, firmware release not known.").arg(serial_);
    else
        thermometer = tr("Thermometer %1, firmware release %2.").arg(serial_, firmware_);

    const QString html =
        QStringLiteral("<h2>QevGraph %1</h2>").arg(QStringLiteral(QEV_VERSION)) +
        QStringLiteral("<p>%1</p>")
            .arg(tr("The program for the qev two-channel USB precision resistance thermometer.")
                     .toHtmlEscaped()) +
        QStringLiteral("<p>%1</p>").arg(thermometer.toHtmlEscaped()) +
        QStringLiteral("<p>%1</p>")
            .arg(tr("QevGraph and qevctl are free software under the GNU General Public License, "
                    "version 3 or later (GPL-3.0-or-later); the device library libqev under the "
                    "GNU Lesser General Public License, version 2.1 or later "
                    "(LGPL-2.1-or-later). They come with no warranty.")
                     .toHtmlEscaped()) +
        QStringLiteral("<p>%1</p><table>").arg(tr("Built on:").toHtmlEscaped()) +
        row(QStringLiteral("Qt"), QString::fromLatin1(qVersion()),
            QStringLiteral("LGPL-3.0-only OR GPL-2.0-only OR GPL-3.0-only")) +
        row(QStringLiteral("QCustomPlot"), QStringLiteral(QCUSTOMPLOT_VERSION_STR),
            QStringLiteral("GPL-3.0-or-later")) +
        row(QStringLiteral("ALGLIB"), QStringLiteral(QEV_ALGLIB_VERSION),
            QStringLiteral("GPL-2.0-or-later")) +
        row(QStringLiteral("libudev"), QString(), QStringLiteral("LGPL-2.1-or-later")) +
        row(QStringLiteral("libmosquitto"), QString(), QStringLiteral("EPL-2.0 OR BSD-3-Clause")) +
        row(QStringLiteral("QtKeychain"), QString(), QStringLiteral("BSD-3-Clause")) +
        row(QStringLiteral("libqev"), QStringLiteral(QEV_LIBRARY_VERSION),
            QStringLiteral("LGPL-2.1-or-later")) +
        QStringLiteral("</table>");
    text_->setText(html);
}
