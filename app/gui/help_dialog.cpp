// SPDX-License-Identifier: GPL-3.0-or-later
#include "help_dialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

// An action's text as a menu shows it, without its mnemonic marker and dots.
QString shownText(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (text.endsWith(QLatin1String("..."))) text.chop(3);
    return text;
}

void collect(const QMenu* menu, std::vector<std::pair<QString, QString>>& keys)
{
    for (const QAction* action : menu->actions()) {
        if (action->menu()) {
            collect(action->menu(), keys);
        } else if (!action->shortcut().isEmpty()) {
            keys.emplace_back(action->shortcut().toString(QKeySequence::NativeText),
                              shownText(action->text()));
        }
    }
}

}  // namespace

HelpDialog::HelpDialog(const QMenuBar* menus, QWidget* parent) : QDialog(parent), menus_(menus)
{
    setObjectName(QStringLiteral("HelpDialog"));
    resize(620, 560);
    auto* layout = new QVBoxLayout(this);
    text_ = new QTextBrowser(this);
    text_->setObjectName(QStringLiteral("HelpText"));
    text_->setOpenLinks(false);
    layout->addWidget(text_);
    // A button of its own: the box would put Qt's text, without a mnemonic, back on a
    // standard Close button at every language change.
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("HelpButtons"));
    close_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    close_->setObjectName(QStringLiteral("HelpCloseBtn"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    retranslate();
}

QString HelpDialog::plainText() const
{
    return text_->toPlainText();
}

void HelpDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void HelpDialog::retranslate()
{
    setWindowTitle(tr("QevGraph help"));
    text_->setAccessibleName(tr("Help text"));
    close_->setText(tr("&Close"));

    const QStringList steps = {
        tr("Pick the thermometer under Devices in the tool bar or the Device menu; when only one "
           "is connected it is picked by itself."),
        tr("Record polls it and draws T1, R1, T2 and R2 on the Chart page; the Values page lists "
           "the samples. Click a line on the chart for a point's value (left button) or the mean "
           "and standard deviation of what is in view (right button)."),
        tr("Save writes the recording as a .qev file; Open reads .qev files and the previous "
           "version's .csv files, which can also be dropped onto the window. Export to CSV "
           "writes a file for spreadsheets with your decimal separator."),
        tr("Stretches, beside the chart, finds where both channels hold still; Send to "
           "calculator puts them into the factor calculator (Factors calculation in the Device "
           "menu or on the Calibration page), which fits new Callendar-van Dusen factors."),
        tr("The Settings, Calibration, Log and Script pages read and change the thermometer; "
           "the Console page talks to it directly."),
    };
    QString html = QStringLiteral("<h3>%1</h3><ol>").arg(tr("Using QevGraph").toHtmlEscaped());
    for (const QString& step : steps)
        html += QStringLiteral("<li>%1</li>").arg(step.toHtmlEscaped());
    html += QStringLiteral("</ol><h3>%1</h3><table>").arg(tr("Keyboard").toHtmlEscaped());

    std::vector<std::pair<QString, QString>> keys;
    if (menus_)
        for (const QAction* action : menus_->actions())
            if (action->menu()) collect(action->menu(), keys);
    const auto native = [](QKeySequence key) { return key.toString(QKeySequence::NativeText); };
    keys.emplace_back(native(QKeySequence(Qt::CTRL | Qt::Key_R)),
                      tr("Record or stop (Chart and Values pages)"));
    keys.emplace_back(native(QKeySequence(Qt::CTRL | Qt::Key_C)),
                      tr("Copy the chart (Chart page) or the selected text"));
    keys.emplace_back(native(QKeySequence(Qt::CTRL | Qt::Key_W)),
                      tr("Close the calculator (also Esc)"));
    keys.emplace_back(tr("Alt+underlined letter"), tr("The menu, button or field of that label"));
    for (const auto& [key, what] : keys)
        html += QStringLiteral("<tr><td><b>%1</b>&nbsp;&nbsp;</td><td>%2</td></tr>")
                    .arg(key.toHtmlEscaped(), what.toHtmlEscaped());
    html += QStringLiteral("</table><p>%1</p>")
                .arg(tr("More in the manual page: man QevGraph").toHtmlEscaped());
    text_->setHtml(html);
}
