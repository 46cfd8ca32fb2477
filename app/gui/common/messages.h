// SPDX-License-Identifier: GPL-3.0-or-later
// The program's messages: each IDS_n of the message table by what it says. The English text is
// the default and the installed translation (Qt Linguist, context "Message" or
// "CalculatorMessage", disambiguation "IDS_n") gives the text of the current language at the
// moment of the call. An enumerator's value is its n.
#pragma once

#include <QString>

// The main window's and the settings dialog's messages, and the pages'.
enum class Message {
    LibraryInitFailed = 0,
    ChartHint = 1,
    SaveChanges = 2,
    ThermometerPrefix = 3,
    NoThermometer = 4,
    Record = 5,
    Stop = 6,
    OpenAnyway = 7,
    PreviousVersionFile = 8,
    ClearData = 9,
    NoTrace = 10,
    FormatErrorAtLine = 12,
    UnnamedSeries = 13,
    MeanCopied = 14,
    InvalidFactors = 15,
    ChangeFactors = 16,
    InvalidSettings = 17,
    ChangeSettings = 18,
    PlotNotLoaded = 19,
    ReadLogAnyway = 21,
    DeleteLog = 22,
    LoadFailed = 23,
    UpdateScript = 24,
    DeleteScript = 25,
    SaveFailed = 26,
    ResultInvalidHandle = 27,
    ResultApiError = 28,
    ResultInvalidParameter = 29,
    ResultTimeout = 30,
    ResultBufferOverflow = 31,
    ResultFormatError = 32,
    ResultCannotStopScript = 33,
    ResultFlashParamsUnknown = 34,
    ResultScriptTooLarge = 35,
    OperationFailed = 36,
    CannotStopScript = 37,
    FlashParamsUndefined = 38,
    ScriptTooLarge = 39,
    Yes = 41,
    ScriptMatches = 42,
    ScriptDiffers = 43,
    ScriptSent = 44,
    ScriptRemoved = 45,
    ExportFailed = 48,
    ResultDeviceBusy = 49,
    ResultAccessDenied = 50,
};

// The calculator window's messages.
enum class CalculatorMessage {
    StandardTemperature = 0,
    Ohm = 1,
    FactorsTitle = 2,
    FactorsCopied = 3,
    MaxError = 4,
    NotANumber = 9,
    NotEnoughData = 12,
    CalibrationLoadFailed = 19,
};

QString message(Message id);
QString message(CalculatorMessage id);

// A question before a change to a thermometer, `question` after a first line that names the
// thermometer by its serial number and, for `channel` 1 or 2, the channel (bothChannels: the
// change goes to both; 0: to the thermometer as a whole), so that nobody changes one
// thermometer believing it is another.
inline constexpr int bothChannels = 3;
QString changeQuestion(const QString& serial, int channel, const QString& question);

// The text of a failed request's result code: the library's and the session's codes 1 to 9
// (IDS_27 to IDS_35), the library's 10 and 11 (IDS_49, IDS_50), or the number itself for any
// other code.
QString resultText(int code);
inline constexpr int lastResultCode = 11;
