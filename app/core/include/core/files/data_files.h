// SPDX-License-Identifier: GPL-3.0-or-later
// Data files: the .qev recording file, the two layouts of the previous program version's .csv
// files (read only), the CSV export, and the names of autosave and trace files.
//
// Readers stream their input line by line (line breaks CR LF, LF or CR; a UTF-8 byte-order
// mark is skipped, after a UTF-16 mark, little- or big-endian, the text is read as UTF-16 and
// kept as UTF-8; a line that is not valid UTF-8 is read as code page 1251, in which the
// previous version wrote on Russian Windows, so that every line kept, shown and saved is
// UTF-8) and append their lines and samples to a Recording (cleared before, so that its day
// origin is the one the lines are read against), whose readers see the samples once the whole
// file is read. A line longer than maxLineLength as it would be kept (in UTF-8, with what a
// reader adds to it) stops reading, so that memory stays in proportion to the data kept and
// whatever is kept saves as a file that opens again. Writers replace their target
// safely (temporary file, then rename; see atomic_file.h): a failed save leaves the previous
// file intact.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/atomic_file.h"
#include "core/base/plain_time.h"
#include "core/base/time_zone.h"
#include "core/recording/recording.h"

namespace core {

// The longest line a data file may have, in bytes (the program's own lines have about 55).
inline constexpr std::size_t maxLineLength = 65536;

// Bytes to read: a file or memory. read() throws std::system_error on a read error.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Reads up to `capacity` bytes into `buffer`; 0 at the end.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    // Total size in bytes (for progress), 0 when unknown.
    virtual std::uint64_t size() const = 0;
    // Starts reading from the beginning again.
    virtual void rewind() = 0;
};

class MemorySource final : public ByteSource
{
public:
    // `bytes` must outlive the source.
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t capacity) override;
    std::uint64_t size() const override { return bytes_.size(); }
    void rewind() override { position_ = 0; }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

class FileSource final : public ByteSource
{
public:
    // Opens `path`; throws std::system_error when it cannot be opened or is not a regular
    // file (a FIFO, a device or a folder is refused before it is opened).
    explicit FileSource(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::size_t read(char* buffer, std::size_t capacity) override;
    std::uint64_t size() const override { return size_; }
    void rewind() override;

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Progress of a long operation: `done` of `total` units (bytes or lines).
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

enum class LoadStatus {
    Ok,           // loaded
    FormatError,  // .qev only: `code` 1, 2 or 3 for the zero-based line `line`
    NoHeader,     // previous layout A without a usable header (`header`): nothing loaded
    ReadError,    // the file could not be read: `message` says why
    LineTooLong,  // the zero-based line `line` is, or would be kept, longer than maxLineLength
};

// Which reader read the file.
enum class FileLayout {
    Qev,
    PreviousA,  // previous version, header lines
    PreviousB,  // previous version, no header line
};

struct LoadResult
{
    LoadStatus status = LoadStatus::Ok;
    int code = 0;                // FormatError: 1 fewer than 6 fields, 2 day or time not
                                 // convertible, 3 other (an empty first field)
    std::size_t line = 0;        // FormatError, LineTooLong: zero-based index of the
                                 // offending line in the file
    std::string message;         // ReadError: what went wrong
    PlainTime timeOrigin = 0;    // the origin the samples were placed against
    PlainTime segmentStart = 0;  // previous-version files: the segment start they define
    std::size_t points = 0;      // values that make points on the chart
    PlainTime largestX = 0;      // largest chart time plotted (valid when points > 0)
    FileLayout layout = FileLayout::Qev;
    std::size_t sampleLines = 0;  // lines read as samples (whether or not a value is a number)
    std::string header;           // NoHeader: the header line that holds no date and time the
                                  // reader knows, as in the file; empty when the file does not
                                  // begin with a header line

    bool ok() const { return status == LoadStatus::Ok; }
};

// Reads a .qev file into `recording`. The "Values" text is the file's text, line for line; a
// sample line that the program's formatter writes back byte for byte is its sample (see
// Recording::appendLoadedSample and readSampleLine). Leading empty lines are skipped; after
// them an empty line, or one whose first ";"-field starts with ">", is skipped; a line with an
// empty first field is error 3; fewer than six ";"-fields is error 1; a first field that is
// not an integer or a second that is not a time "hh:nn:ss" is error 2.
// A sample at day d and time t is placed at x = the recording's day origin + (d - 1) days + t;
// each of the four values (fields 3..6, parseValue) is plotted when isFiniteValue. A line that
// is no such sample but a sample of the previous version's layout A (fields also separated by
// white space, as a converted previous-version file is saved) is read as that sample; only
// when it is neither is it error 1 or 2. On an error reading stops and `recording` is
// emptied.
LoadResult loadQev(ByteSource& source, Recording& recording, const Progress& progress = {});

// Reads a previous-version file with header lines (layout A). Fields are split at ";" and at
// white space. The file must begin with lines starting with ">"; the last of them, with "."
// and "," turned into "/", is the header date and time (day/month/year; what follows them
// after white space is a serial number, parseSegmentHeader), which sets the recording's time
// base (setTimeBase: the start of its month, the header's time). Following lines
// without ">" get "," turned into "." and, with more than five fields, are samples: day, time,
// T1, R1, T2, R2, placed against the start of the header's month. Lines that do not convert
// are skipped. The "Values" text is the header lines (the last of the leading ones changed),
// the empty lines and the sample lines as changed, so that it saves as a .qev file that
// loadQev reads back; other lines hold no data and are left out. Without a usable header
// nothing is loaded (status NoHeader).
LoadResult loadPreviousA(ByteSource& source, Recording& recording, const Progress& progress = {});

// Reads a previous-version file without header lines (layout B): every line gets "," turned
// into "."; with more than four fields it is a sample time, T1, R1, T2, R2 placed on day 1 of
// the month of `now` (the recording's time base: that month's start, `now`); an infinite value
// is plotted as 0. The "Values" text is a header line ">" + `now` followed by every sample line
// prefixed with "1; " and the empty lines (other lines hold no data and are left out), so that
// it saves as a .qev file that loadQev reads back (an infinite value then gets no point).
LoadResult loadPreviousB(ByteSource& source, PlainTime now, Recording& recording,
                         const Progress& progress = {});

// True when the source holds a ">" anywhere (previous-version layout A). Rewinds the source.
bool hasHeaderMark(ByteSource& source);

// Opens the file `path` and reads it with the reader its name and content call for: a
// previous-version name (isPreviousVersionName) with a ">" in it: loadPreviousA, without:
// loadPreviousB; any other name: loadQev. A file that cannot be opened or read gives
// ReadError and an empty `recording`.
LoadResult loadDataFile(const std::filesystem::path& path, PlainTime now, Recording& recording,
                        const Progress& progress = {});

// The extension of `name`, lower-cased, is ".csv".
bool isPreviousVersionName(std::string_view name);

struct WriteResult
{
    bool ok = false;
    std::string error;           // when not ok
    std::filesystem::path path;  // the file written
    FileIdentity identity;       // and which file that is (for a later autosave to it)
};

// saveValues: writes the "Values" text (every line followed by CR LF) to `path`, a name the
// user chose, replacing the file only when everything was written (a symbolic link is
// followed; a write-protected file is never replaced).
WriteResult saveValues(const RecordingLines& lines, const std::filesystem::path& path);

// saveValues to an autosave file that this run created: `owned` is the identity the last
// write returned. Never through a symbolic link, never over a file that took its place.
WriteResult saveValues(const RecordingLines& lines, const std::filesystem::path& path,
                       const FileIdentity& owned);

// saveValues to a new autosave file in `folder`: the first free name of autosaveName(now, 1),
// autosaveName(now, 2), ...; nothing is ever replaced.
WriteResult saveValuesAsNew(const RecordingLines& lines, const std::filesystem::path& folder,
                            PlainTime now);

// Where a save goes: `path`, a name the user chose; or, with `owned`, the program's own
// autosave file this run wrote; or, with `newFile`, a new autosave file in the folder `path`,
// named after `now` as saveValuesAsNew does.
struct SaveTarget
{
    std::filesystem::path path;
    std::optional<FileIdentity> owned;
    bool newFile = false;
    PlainTime now = 0;
};

// saveValues to `target`, with progress in bytes written (of an estimate, the lines at about
// 56 bytes each, until the end gives the true size): what an autosave on a worker thread
// writes from a snapshot of the lines.
WriteResult saveValues(const RecordingLines& lines, const SaveTarget& target,
                       const Progress& progress = {});

// Saves a "Values" text that is already on disk as saveValues writes it: every byte of
// `source` (a journal's complete lines; a source that ends before its size is a failure), with
// progress in bytes. Touches no recording, so it runs on a worker thread while the recording
// grows.
WriteResult saveFileBytes(ByteSource& source, const SaveTarget& target,
                          const Progress& progress = {});

// The CSV export: the "Values" text with every "." replaced by `decimalSeparator` (UTF-8),
// written as UTF-8 with a byte-order mark (lines that are not valid UTF-8 are read as code
// page 1251, toUtf8). With the separator "." the file is byte for byte what saveValues writes.
// Progress counts lines.
WriteResult exportValues(const RecordingLines& lines, const std::filesystem::path& path,
                         std::string_view decimalSeparator, const Progress& progress = {});

// What "Export for analysis" writes beside the measured channels.
struct AnalysisExport
{
    // The unit the thermometer reports temperatures in, as the column names say it ("°C").
    std::string temperatureUnit = "°C";
    // The difference columns: T1-T2 in thousandths of the temperature unit, R1-R2 in mΩ.
    bool temperatureDifference = false;
    bool resistanceDifference = false;
};

// "Export for analysis": the recording's samples as RFC 4180 CSV for a script or a spreadsheet,
// UTF-8 without a byte-order mark, lines ended by CR LF, the decimal point whatever the locale:
//     time,elapsed [s],T1 [°C],R1 [Ω],T2 [°C],R2 [Ω][,T1-T2 [mK]][,R1-R2 [mΩ]]
//     # thermometer: QEV00417
//     # start: 2026-12-14T09:30:05.000+01:00
//     2026-12-14T09:30:06.000+01:00,1.000,21.5432,108.41234,21.6001,108.43567,-56.9
// The first line is the header row (no comment before it); the lines after it that start with
// "#" name the thermometers the recording's headers name (several: "# thermometers: A, B") and
// when its first segment began, for pandas' read_csv(comment='#') to skip. Then one row per
// sample: its wall-clock time in ISO 8601 with the UTC offset of `zone` at that instant
// (its segment header's time as an instant of `zone` plus the time since the segment began;
// empty for samples before any header), its recording time in seconds (the day and time of
// its .qev line, with milliseconds), each value in the shortest form that reads back as the
// value kept (empty: no value; inf, -inf), and each difference worked out exactly from the two
// values as written. Replaces `path` only when everything was written; progress counts samples.
WriteResult exportForAnalysis(const Recording& recording, const std::filesystem::path& path,
                              const AnalysisExport& columns, const TimeZone& zone,
                              const Progress& progress = {});

// The difference a - b of two decimal numbers as exportForAnalysis writes them, times 1000,
// exactly ("21.5432", "21.6001" give "-56.9"); empty when either is not a finite number.
std::string decimalDifferenceInThousandths(std::string_view a, std::string_view b);

// The name of an autosave file: "noname_" + `now` formatted "ddmmyy-hhnnss" + ".qev" for the
// first attempt, with "-" + `attempt` before ".qev" for the further ones (the time of day
// alone would meet yesterday's file).
std::string autosaveName(PlainTime now, int attempt = 1);

// The file of one thermometer's recording among several (qevctl record into a folder, the
// window's Record all): "SERIAL-yyyymmdd-hhnnss.qev" after its start, with "-2", "-3", ...
// before ".qev" for attempts after the first; of the serial only letters, digits, "-", "_" and
// "." are kept (anything else becomes "_"), so that a device's text never makes a path.
std::string recordingFileName(std::string_view serial, PlainTime start, int attempt = 1);

// The name of the debug trace file: "qev " + `now` formatted "ddmmyy-hhmmss" + ".log", with
// "-" + `attempt` before ".log" for attempts after the first.
std::string debugTraceName(PlainTime now, int attempt = 1);

}  // namespace core
