/*
 * Turns numeric message ids into user-visible text in the current language. The English sources
 * sit in two constant tables, one for each translation context, and each entry carries its own
 * disambiguation string. Both public functions pass their context and table to one shared search,
 * which hands the matching entry to Qt's translator at the time of the call. Nothing is cached, so
 * a string fetched before a language switch keeps its old wording until the caller asks again.
 */
#include "messages.h"

#include <QCoreApplication>

#include <array>
#include <span>

namespace {

// The member order matters: QT_TRANSLATE_NOOP3 expands to a braced pair of text and
// disambiguation, dropping the context, and that pair initialises this struct in place.
struct Source_text
{
    // The English source, which is also the key of the translation: changing one character, even a
    // trailing space, detaches the existing translations and shows the English text instead.
    const char* text;
    const char* id;  // "IDS_n", the disambiguation of the translation
};

struct Message
{
    // Searched by value, not used as an index, so the numbering may have gaps, as between 10 and
    // 12. It must be unique within its table, because the first match wins.
    int id;
    Source_text source;
};

// Main window (and settings dialog).
constexpr Message main_messages[] = {
    {0, QT_TRANSLATE_NOOP3("TMainFrm", "Failed to initialize qev.dll", "IDS_0")},
    {1, QT_TRANSLATE_NOOP3("TMainFrm",
                           "Click on the chart:\n - left button to get coordinates;\n - right "
                           "button to get mean value and RMS;",
                           "IDS_1")},
    {2, QT_TRANSLATE_NOOP3("TMainFrm", "The data has been changed. Save changes?", "IDS_2")},
    {3, QT_TRANSLATE_NOOP3("TMainFrm", "Thermometer: ", "IDS_3")},
    {4, QT_TRANSLATE_NOOP3("TMainFrm", "Thermometer: not selected", "IDS_4")},
    {5, QT_TRANSLATE_NOOP3("TMainFrm", "Record", "IDS_5")},
    {6, QT_TRANSLATE_NOOP3("TMainFrm", "Stop", "IDS_6")},
    {7,
     QT_TRANSLATE_NOOP3("TMainFrm", "Data not saved will be lost. Open the file anyway?", "IDS_7")},
    {8, QT_TRANSLATE_NOOP3("TMainFrm", "Previous version of the software will be loaded", "IDS_8")},
    {9, QT_TRANSLATE_NOOP3("TMainFrm", "All measured data will be lost.\nProceed?", "IDS_9")},
    {10, QT_TRANSLATE_NOOP3("TMainFrm", "Nope", "IDS_10")},
    {12, QT_TRANSLATE_NOOP3("TMainFrm", "File format error. Line ", "IDS_12")},
    {13, QT_TRANSLATE_NOOP3("TMainFrm", "Void", "IDS_13")},
    // The first letter of "сopied" is U+0441 (Cyrillic es): the text is kept exactly.
    {14, QT_TRANSLATE_NOOP3("TMainFrm", "  (Mean value сopied to clipboard)", "IDS_14")},
    {15, QT_TRANSLATE_NOOP3("TMainFrm", "Invalid factor values", "IDS_15")},
    {16, QT_TRANSLATE_NOOP3("TMainFrm", "The factors will be changed.\nProceed?", "IDS_16")},
    {17, QT_TRANSLATE_NOOP3("TMainFrm", "Invalid settings", "IDS_17")},
    {18, QT_TRANSLATE_NOOP3("TMainFrm", "Settings will be changed.\nProceed?", "IDS_18")},
    {19, QT_TRANSLATE_NOOP3("TMainFrm", "The plot is not loaded. Error code: ", "IDS_19")},
    {21, QT_TRANSLATE_NOOP3(
             "TMainFrm",
             "Data not saved will be lost. Read the log and put it on the chart in any case?",
             "IDS_21")},
    {22,
     QT_TRANSLATE_NOOP3("TMainFrm", "The log in the device will be deleted.\nProceed?", "IDS_22")},
    {23, QT_TRANSLATE_NOOP3("TMainFrm", "Failed to load file", "IDS_23")},
    {24, QT_TRANSLATE_NOOP3("TMainFrm", "The script in the device will be updated.\nProceed?",
                            "IDS_24")},
    {25, QT_TRANSLATE_NOOP3("TMainFrm", "The script in the device will be deleted.\nProceed?",
                            "IDS_25")},
    {26, QT_TRANSLATE_NOOP3("TMainFrm", "Failed to safe file", "IDS_26")},
    {27, QT_TRANSLATE_NOOP3("TMainFrm", "Invalid handle", "IDS_27")},
    {28, QT_TRANSLATE_NOOP3("TMainFrm", "Win32 API error", "IDS_28")},
    {29, QT_TRANSLATE_NOOP3("TMainFrm", "Win32 API invalid parameter", "IDS_29")},
    {30, QT_TRANSLATE_NOOP3("TMainFrm", "Timeout", "IDS_30")},
    {31, QT_TRANSLATE_NOOP3("TMainFrm", "Receive buffer overflow", "IDS_31")},
    {32, QT_TRANSLATE_NOOP3("TMainFrm", "Format error", "IDS_32")},
    {33, QT_TRANSLATE_NOOP3("TMainFrm", "Can't stop script execution", "IDS_33")},
    {34, QT_TRANSLATE_NOOP3("TMainFrm", "Unknown pcount/psize parameters", "IDS_34")},
    {35, QT_TRANSLATE_NOOP3("TMainFrm", "Script size too large", "IDS_35")},
    {36, QT_TRANSLATE_NOOP3("TMainFrm", "Operation failed.\nPlease try again", "IDS_36")},
    {37, QT_TRANSLATE_NOOP3("TMainFrm", "Can't stop script execution", "IDS_37")},
    {38, QT_TRANSLATE_NOOP3("TMainFrm", "Script flash memory parameters not defined", "IDS_38")},
    {39, QT_TRANSLATE_NOOP3("TMainFrm", "Script size too large", "IDS_39")},
    {41, QT_TRANSLATE_NOOP3("TMainFrm", "Yes", "IDS_41")},
    {42, QT_TRANSLATE_NOOP3(
             "TMainFrm", "Script in the inner buffer does match the one in the device", "IDS_42")},
    {43,
     QT_TRANSLATE_NOOP3(
         "TMainFrm", "Script in the inner buffer does not match the one in the device", "IDS_43")},
    {44,
     QT_TRANSLATE_NOOP3("TMainFrm", "Sending the script to the device was successful", "IDS_44")},
    {45, QT_TRANSLATE_NOOP3("TMainFrm", "Script removed", "IDS_45")},
    {48, QT_TRANSLATE_NOOP3("TMainFrm", "Failed to export", "IDS_48")},
};

// Calculator window.
constexpr Message calc_messages[] = {
    {0, QT_TRANSLATE_NOOP3("TCalcFrm", "T std", "IDS_0")},
    {1, QT_TRANSLATE_NOOP3("TCalcFrm", "Ohm", "IDS_1")},
    {2, QT_TRANSLATE_NOOP3("TCalcFrm", "Factors for Callendar-van Dusen equations", "IDS_2")},
    {3, QT_TRANSLATE_NOOP3("TCalcFrm", "Factors copied to clipboard", "IDS_3")},
    {4, QT_TRANSLATE_NOOP3("TCalcFrm", "|Δmax| = %1.3f in row %d", "IDS_4")},
    {9, QT_TRANSLATE_NOOP3("TCalcFrm", "The input string is not a number", "IDS_9")},
    {12,
     QT_TRANSLATE_NOOP3("TCalcFrm", "Not enough data\nto calculate the factor values", "IDS_12")},
    {19, QT_TRANSLATE_NOOP3("TCalcFrm", "Failed to load calibration data", "IDS_19")},
};

// `context` must equal the one written in the table's macros, since translations are extracted
// under that name and a different one here would find none. The disambiguation keeps equal texts
// apart: entries 33 and 37 of the main table read the same but can be translated differently.
// Without a translation Qt returns the source text, read as UTF-8.
QString lookup(const char* context, std::span<const Message> table, int id)
{
    for (const auto& message : table)
        if (message.id == id)
            return QCoreApplication::translate(context, message.source.text, message.source.id);
    // An id without an entry, such as 11 in either table, gives a null QString and no error, so
    // the caller would show an empty text.
    return {};
}

}  // namespace

// The same number means different things in the two tables: 12 here is the start of a file format
// error, ending in a space so that a line number can follow.
QString Ids(int id)
{
    return lookup("TMainFrm", main_messages, id);
}

// Here 12 is the "Not enough data" text. Entry 4 comes back with its %1.3f and %d still in place,
// for the caller to fill with a floating-point value and then an int; a translation has to keep
// both in that order.
QString CalcIds(int id)
{
    return lookup("TCalcFrm", calc_messages, id);
}
