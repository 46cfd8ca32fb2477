// SPDX-License-Identifier: GPL-3.0-or-later
#include "messages.h"

#include <QCoreApplication>

#include <span>

#include "qev.h"

namespace {

struct SourceText
{
    const char* text;
    const char* key;  // "IDS_n", the disambiguation of the translation
};

template <typename Id>
struct Entry
{
    Id id;
    SourceText source;  // QT_TRANSLATE_NOOP3 gives both
};

// Main window, settings dialog and pages.
constexpr Entry<Message> mainMessages[] = {
    {Message::LibraryInitFailed,
     QT_TRANSLATE_NOOP3("Message", "Failed to initialize qev.dll", "IDS_0")},
    {Message::ChartHint,
     QT_TRANSLATE_NOOP3("Message",
                        "Click on the chart:\n - left button to get coordinates;\n - right "
                        "button to get mean value and RMS;",
                        "IDS_1")},
    {Message::SaveChanges,
     QT_TRANSLATE_NOOP3("Message", "The data has been changed. Save changes?", "IDS_2")},
    {Message::ThermometerPrefix, QT_TRANSLATE_NOOP3("Message", "Thermometer: ", "IDS_3")},
    {Message::NoThermometer, QT_TRANSLATE_NOOP3("Message", "Thermometer: not selected", "IDS_4")},
    {Message::Record, QT_TRANSLATE_NOOP3("Message", "Rec&ord", "IDS_5")},
    {Message::Stop, QT_TRANSLATE_NOOP3("Message", "St&op", "IDS_6")},
    {Message::OpenAnyway,
     QT_TRANSLATE_NOOP3("Message", "Data not saved will be lost. Open the file anyway?", "IDS_7")},
    {Message::PreviousVersionFile,
     QT_TRANSLATE_NOOP3("Message", "Previous version of the software will be loaded", "IDS_8")},
    {Message::ClearData,
     QT_TRANSLATE_NOOP3("Message", "All measured data will be lost.\nProceed?", "IDS_9")},
    {Message::NoTrace, QT_TRANSLATE_NOOP3("Message", "Nope", "IDS_10")},
    {Message::FormatErrorAtLine,
     QT_TRANSLATE_NOOP3("Message", "File format error. Line ", "IDS_12")},
    {Message::UnnamedSeries, QT_TRANSLATE_NOOP3("Message", "Void", "IDS_13")},
    // The first letter of "сopied" is U+0441 (Cyrillic es): the text is kept exactly.
    {Message::MeanCopied,
     QT_TRANSLATE_NOOP3("Message", "  (Mean value сopied to clipboard)", "IDS_14")},
    {Message::InvalidFactors, QT_TRANSLATE_NOOP3("Message", "Invalid factor values", "IDS_15")},
    {Message::ChangeFactors,
     QT_TRANSLATE_NOOP3("Message", "The factors will be changed.\nProceed?", "IDS_16")},
    {Message::InvalidSettings, QT_TRANSLATE_NOOP3("Message", "Invalid settings", "IDS_17")},
    {Message::ChangeSettings,
     QT_TRANSLATE_NOOP3("Message", "Settings will be changed.\nProceed?", "IDS_18")},
    {Message::PlotNotLoaded,
     QT_TRANSLATE_NOOP3("Message", "The plot is not loaded. Error code: ", "IDS_19")},
    {Message::ReadLogAnyway,
     QT_TRANSLATE_NOOP3(
         "Message",
         "Data not saved will be lost. Read the log and put it on the chart in any case?",
         "IDS_21")},
    {Message::DeleteLog,
     QT_TRANSLATE_NOOP3("Message", "The log in the device will be deleted.\nProceed?", "IDS_22")},
    {Message::LoadFailed, QT_TRANSLATE_NOOP3("Message", "Failed to load file", "IDS_23")},
    {Message::UpdateScript,
     QT_TRANSLATE_NOOP3("Message", "The script in the device will be updated.\nProceed?",
                        "IDS_24")},
    {Message::DeleteScript,
     QT_TRANSLATE_NOOP3("Message", "The script in the device will be deleted.\nProceed?",
                        "IDS_25")},
    {Message::SaveFailed, QT_TRANSLATE_NOOP3("Message", "Failed to safe file", "IDS_26")},
    {Message::ResultInvalidHandle, QT_TRANSLATE_NOOP3("Message", "Invalid handle", "IDS_27")},
    {Message::ResultApiError, QT_TRANSLATE_NOOP3("Message", "System call failed", "IDS_28")},
    {Message::ResultInvalidParameter,
     QT_TRANSLATE_NOOP3("Message", "Invalid parameter or answer", "IDS_29")},
    {Message::ResultTimeout, QT_TRANSLATE_NOOP3("Message", "Timeout", "IDS_30")},
    {Message::ResultBufferOverflow,
     QT_TRANSLATE_NOOP3("Message", "Receive buffer overflow", "IDS_31")},
    {Message::ResultFormatError, QT_TRANSLATE_NOOP3("Message", "Format error", "IDS_32")},
    {Message::ResultCannotStopScript,
     QT_TRANSLATE_NOOP3("Message", "Can't stop script execution", "IDS_33")},
    {Message::ResultFlashParamsUnknown,
     QT_TRANSLATE_NOOP3("Message", "Unknown pcount/psize parameters", "IDS_34")},
    {Message::ResultScriptTooLarge,
     QT_TRANSLATE_NOOP3("Message", "Script size too large", "IDS_35")},
    {Message::OperationFailed,
     QT_TRANSLATE_NOOP3("Message", "Operation failed.\nPlease try again", "IDS_36")},
    {Message::CannotStopScript,
     QT_TRANSLATE_NOOP3("Message", "Can't stop script execution", "IDS_37")},
    {Message::FlashParamsUndefined,
     QT_TRANSLATE_NOOP3("Message", "Script flash memory parameters not defined", "IDS_38")},
    {Message::ScriptTooLarge, QT_TRANSLATE_NOOP3("Message", "Script size too large", "IDS_39")},
    {Message::Yes, QT_TRANSLATE_NOOP3("Message", "Yes", "IDS_41")},
    {Message::ScriptMatches,
     QT_TRANSLATE_NOOP3("Message", "Script in the inner buffer does match the one in the device",
                        "IDS_42")},
    {Message::ScriptDiffers,
     QT_TRANSLATE_NOOP3(
         "Message", "Script in the inner buffer does not match the one in the device", "IDS_43")},
    {Message::ScriptSent,
     QT_TRANSLATE_NOOP3("Message", "Sending the script to the device was successful", "IDS_44")},
    {Message::ScriptRemoved, QT_TRANSLATE_NOOP3("Message", "Script removed", "IDS_45")},
    {Message::ExportFailed, QT_TRANSLATE_NOOP3("Message", "Failed to export", "IDS_48")},
    {Message::ResultDeviceBusy,
     QT_TRANSLATE_NOOP3("Message", "Thermometer in use by another program", "IDS_49")},
    {Message::ResultAccessDenied,
     QT_TRANSLATE_NOOP3("Message", "No access to the thermometer", "IDS_50")},
};

// Calculator window.
constexpr Entry<CalculatorMessage> calculatorMessages[] = {
    {CalculatorMessage::StandardTemperature,
     QT_TRANSLATE_NOOP3("CalculatorMessage", "T std", "IDS_0")},
    {CalculatorMessage::Ohm, QT_TRANSLATE_NOOP3("CalculatorMessage", "Ohm", "IDS_1")},
    {CalculatorMessage::FactorsTitle,
     QT_TRANSLATE_NOOP3("CalculatorMessage", "Factors for Callendar-van Dusen equations", "IDS_2")},
    {CalculatorMessage::FactorsCopied,
     QT_TRANSLATE_NOOP3("CalculatorMessage", "Factors copied to clipboard", "IDS_3")},
    {CalculatorMessage::MaxError,
     QT_TRANSLATE_NOOP3("CalculatorMessage", "|Δmax| = %1.3f in row %d", "IDS_4")},
    {CalculatorMessage::NotANumber,
     QT_TRANSLATE_NOOP3("CalculatorMessage", "The input string is not a number", "IDS_9")},
    {CalculatorMessage::NotEnoughData,
     QT_TRANSLATE_NOOP3("CalculatorMessage", "Not enough data\nto calculate the factor values",
                        "IDS_12")},
    {CalculatorMessage::CalibrationLoadFailed,
     QT_TRANSLATE_NOOP3("CalculatorMessage", "Failed to load calibration data", "IDS_19")},
};

template <typename Id>
QString lookup(const char* context, std::span<const Entry<Id>> table, Id id)
{
    for (const auto& entry : table)
        if (entry.id == id)
            return QCoreApplication::translate(context, entry.source.text, entry.source.key);
    return {};
}

}  // namespace

QString message(Message id)
{
    return lookup<Message>("Message", mainMessages, id);
}

QString message(CalculatorMessage id)
{
    return lookup<CalculatorMessage>("CalculatorMessage", calculatorMessages, id);
}

QString changeQuestion(const QString& serial, int channel, const QString& question)
{
    const QString name = serial.isEmpty()
                             ? QCoreApplication::translate("DeviceQuestion", "(no serial number)")
                             : serial;
    QString target;
    if (channel == 1 || channel == 2)
        target = QCoreApplication::translate("DeviceQuestion", "Thermometer %1, channel %2")
                     .arg(name)
                     .arg(channel);
    else if (channel == bothChannels)
        target = QCoreApplication::translate("DeviceQuestion", "Thermometer %1, channels 1 and 2")
                     .arg(name);
    else
        target = QCoreApplication::translate("DeviceQuestion", "Thermometer %1").arg(name);
    return target + QLatin1Char('\n') + question;
}

QString resultText(int code)
{
    constexpr int firstResultText = static_cast<int>(Message::ResultInvalidHandle);
    if (code == QevDeviceBusy) return message(Message::ResultDeviceBusy);
    if (code == QevAccessDenied) return message(Message::ResultAccessDenied);
    if (code < 1 || code > 9) return QString::number(code);
    return message(static_cast<Message>(firstResultText - 1 + code));
}
