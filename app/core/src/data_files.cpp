#include "core/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"
#include "core/helper.h"
#include "core/recording.h"

namespace core {

namespace {

constexpr std::size_t read_block = 1 << 20;

// A line longer than max_line_length, at its zero-based index.
struct Line_too_long
{
    std::size_t line;
};

// The text of a byte source: a UTF-8 byte-order mark is skipped; after a UTF-16 mark (FF FE
// little-endian, FE FF big-endian) the code units are turned into UTF-8 (an unpaired surrogate
// or an odd last byte into U+FFFD); any other bytes pass as they are.
class Text_source
{
public:
    explicit Text_source(Byte_source& source) : source_(source) {}

    // Reads up to `capacity` (at least 4) bytes of text; 0 at the end.
    std::size_t read(char* buffer, std::size_t capacity)
    {
        if (!started_) start();
        if (encoding_ == Encoding::bytes) {
            std::size_t n = 0;
            if (position_ < raw_.size()) {  // what start() read ahead
                n = std::min(capacity, raw_.size() - position_);
                std::memcpy(buffer, raw_.data() + position_, n);
                position_ += n;
                return n;
            }
            n = source_.read(buffer, capacity);
            consumed_ += n;
            return n;
        }
        return decode(buffer, capacity);
    }
    // Bytes taken from the source so far, and its size (for progress).
    std::uint64_t consumed() const { return consumed_; }
    std::uint64_t size() const { return source_.size(); }

private:
    enum class Encoding { bytes, utf16le, utf16be };

    // Reads the first bytes and looks for a byte-order mark.
    void start()
    {
        started_ = true;
        raw_.resize(4096);
        std::size_t n = 0;
        while (n < 3) {  // the marks are 2 or 3 bytes; a source may hand out less at a time
            const std::size_t got = source_.read(raw_.data() + n, raw_.size() - n);
            if (got == 0) break;
            n += got;
        }
        raw_.resize(n);
        consumed_ = n;
        const auto starts = [&](std::string_view mark) {
            return n >= mark.size() && std::memcmp(raw_.data(), mark.data(), mark.size()) == 0;
        };
        if (starts("\xEF\xBB\xBF")) {
            position_ = 3;
        } else if (starts("\xFF\xFE")) {
            encoding_ = Encoding::utf16le;
            position_ = 2;
        } else if (starts("\xFE\xFF")) {
            encoding_ = Encoding::utf16be;
            position_ = 2;
        }
    }

    // Makes at least `count` raw bytes available after position_ unless the source ends.
    bool have(std::size_t count)
    {
        if (raw_.size() - position_ >= count) return true;
        if (at_end_) return false;
        raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(position_));
        position_ = 0;
        const std::size_t old = raw_.size();
        raw_.resize(old + 65536);
        const std::size_t n = source_.read(raw_.data() + old, 65536);
        raw_.resize(old + n);
        consumed_ += n;
        if (n == 0) at_end_ = true;
        return raw_.size() >= count;
    }

    unsigned unit(std::size_t at) const
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw_[i]); };
        return encoding_ == Encoding::utf16le ? byte(at) | byte(at + 1) << 8
                                              : byte(at) << 8 | byte(at + 1);
    }

    std::size_t decode(char* buffer, std::size_t capacity)
    {
        std::size_t n = 0;
        while (capacity - n >= 4) {
            if (!have(2)) {
                if (!have(1)) break;
                ++position_;  // an odd last byte
                n += put(buffer + n, 0xFFFD);
                continue;
            }
            unsigned code = unit(position_);
            std::size_t used = 2;
            if (code >= 0xD800 && code < 0xDC00) {
                const unsigned low = have(4) ? unit(position_ + 2) : 0;
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    used = 4;
                } else {
                    code = 0xFFFD;
                }
            } else if (code >= 0xDC00 && code < 0xE000) {
                code = 0xFFFD;
            }
            position_ += used;
            n += put(buffer + n, code);
        }
        return n;
    }

    static std::size_t put(char* out, unsigned code)
    {
        if (code < 0x80) {
            out[0] = static_cast<char>(code);
            return 1;
        }
        if (code < 0x800) {
            out[0] = static_cast<char>(0xC0 | code >> 6);
            out[1] = static_cast<char>(0x80 | (code & 0x3F));
            return 2;
        }
        if (code < 0x10000) {
            out[0] = static_cast<char>(0xE0 | code >> 12);
            out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out[2] = static_cast<char>(0x80 | (code & 0x3F));
            return 3;
        }
        out[0] = static_cast<char>(0xF0 | code >> 18);
        out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out[3] = static_cast<char>(0x80 | (code & 0x3F));
        return 4;
    }

    Byte_source& source_;
    Encoding encoding_ = Encoding::bytes;
    bool started_ = false;
    bool at_end_ = false;
    std::vector<char> raw_;  // read ahead, from position_ on
    std::size_t position_ = 0;
    std::uint64_t consumed_ = 0;
};

// Splits the text of a byte source into lines at CR LF, LF or CR; a line break at the very
// end adds no empty line. A line longer than max_line_length throws Line_too_long, so that
// memory stays bounded whatever the input.
class Line_reader
{
public:
    Line_reader(Byte_source& source, const Progress& progress) : text_(source), progress_(progress)
    {
        // A small input needs no full-size buffer (the size is only a hint).
        const std::uint64_t size = source.size();
        buffer_.resize(size > 0 && size < read_block ? std::max<std::size_t>(size + 16, 4096)
                                                     : read_block);
    }

    // The next line (valid until the next call), or false at the end.
    bool next(std::string_view& line)
    {
        for (;;) {
            const char* data = buffer_.data();
            const char* p = data + begin_;
            const char* end = data + end_;
            while (p != end && *p != '\n' && *p != '\r') ++p;
            const auto length = static_cast<std::size_t>(p - (data + begin_));
            if (length > max_line_length) throw Line_too_long{lines_};
            if (p != end) {
                if (*p == '\r' && p + 1 == end && !eof_) {
                    fill();  // the LF of a CR LF may be in the next block
                    continue;
                }
                line = std::string_view(data + begin_, length);
                const bool crlf = *p == '\r' && p + 1 != end && p[1] == '\n';
                begin_ = static_cast<std::size_t>(p - data) + (crlf ? 2 : 1);
                ++lines_;
                return true;
            }
            if (eof_) {
                if (begin_ == end_) return false;
                line = std::string_view(data + begin_, end_ - begin_);
                begin_ = end_;
                ++lines_;
                return true;
            }
            fill();
        }
    }

private:
    void fill()
    {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (buffer_.size() - end_ < buffer_.size() / 2) buffer_.resize(buffer_.size() * 2);
        const std::size_t n = text_.read(buffer_.data() + end_, buffer_.size() - end_);
        if (n == 0) eof_ = true;
        end_ += n;
        if (progress_) progress_(text_.consumed(), text_.size());
    }

    Text_source text_;
    const Progress& progress_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t lines_ = 0;
    bool eof_ = false;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// A whole field as an int (spaces around it allowed, optional sign).
bool parse_int_field(std::string_view text, int& value)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

// Splits a previous-version line as the old program did: fields end at ";" or at white space
// (bytes 1..32); white space around a ";" adds no field; two ";" in a row give an empty field,
// as does a ";" at the very end; text in double quotes is one field ("" inside is a quote); a
// zero byte ends the line.
void split_delimited(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    const std::size_t n = line.size();
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(line[i]) : 0;
    };
    const auto is_space = [](unsigned char c) { return c >= 1 && c <= ' '; };
    std::size_t p = 0;
    while (is_space(at(p))) ++p;
    while (at(p) != 0) {
        std::string field;
        if (at(p) == '"') {
            ++p;
            while (at(p) != 0) {
                if (at(p) == '"') {
                    if (at(p + 1) == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += line[p++];
            }
        } else {
            const std::size_t start = p;
            while (at(p) > ' ' && at(p) != ';') ++p;
            field.assign(line.substr(start, p - start));
        }
        fields.push_back(std::move(field));
        while (is_space(at(p))) ++p;
        if (at(p) == ';') {
            if (at(p + 1) == 0) fields.emplace_back();
            do ++p;
            while (is_space(at(p)));
        }
    }
}

void replace_all(std::string& text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
}

void add_point(Load_result& result, Point_sink& sink, int series, double x, double y)
{
    sink.add_point(series, x, y);
    if (result.points == 0 || x > result.largest_x) result.largest_x = x;
    ++result.points;
}

// A sample in the previous version's fields from `first` on: day, time, T1, R1, T2, R2 (more
// than five fields, an integer day, a time "hh:nn:ss"), placed against `time_origin`. False,
// plotting nothing, when the fields are not such a sample.
bool add_previous_sample(Load_result& result, Point_sink& sink,
                         const std::vector<std::string>& fields, Plain_time time_origin)
{
    if (fields.size() <= 5) return false;
    int day = 0;
    const auto time = ParseTimeOfDay(fields[1]);
    if (!parse_int_field(fields[0], day) || !time) return false;
    const Plain_time x = time_origin + (day - 1.0) * seconds_per_day + *time;
    for (int j = 0; j < 4; ++j) {
        const double v = ParseValue(fields[static_cast<std::size_t>(j) + 2]);
        if (IsFiniteValue(v)) add_point(result, sink, j, x, v);
    }
    return true;
}

// The program writes sample lines of about 55 bytes.
void reserve_points(Byte_source& source, Point_sink& sink)
{
    constexpr std::uint64_t bytes_per_line = 54;
    constexpr std::uint64_t most = std::uint64_t{1} << 28;
    sink.reserve(static_cast<std::size_t>(std::min(source.size() / bytes_per_line + 1, most)));
}

Load_result read_failure(Values_store& values, std::string message)
{
    values.clear();
    Load_result result;
    result.status = Load_status::read_error;
    result.message = std::move(message);
    return result;
}

// Runs a reader; a read error, a line too long or exhausted memory empties the recording and
// says so.
template <class F>
Load_result guarded(Values_store& values, F&& read)
{
    try {
        return read();
    } catch (const Line_too_long& e) {
        values.clear();
        Load_result result;
        result.status = Load_status::line_too_long;
        result.line = e.line;
        return result;
    } catch (const std::system_error& e) {
        return read_failure(values, e.what());
    } catch (const std::bad_alloc&) {
        return read_failure(values, "Not enough memory to read the file");
    } catch (const std::length_error&) {
        return read_failure(values, "Not enough memory to read the file");
    }
}

}  // namespace

std::size_t Memory_source::read(char* buffer, std::size_t capacity)
{
    const std::size_t n = std::min(capacity, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

File_source::File_source(const std::filesystem::path& path) : path_(path)
{
    // Only a regular file: opening a FIFO would wait for a writer, a device could block or
    // never end. Checked before opening, and again on what was opened (without blocking).
    const auto refuse = [&](const struct stat& info) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : 0;
        if (error != 0)
            throw std::system_error(error, std::generic_category(), "Cannot open " + path.string());
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "Cannot open " + path.string() + " (not a regular file)");
    };
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) refuse(info);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open " + path.string());
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        refuse(info);
    }
    (void)::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<std::uint64_t>(info.st_size);
}

File_source::~File_source()
{
    if (fd_ >= 0) ::close(fd_);
}

std::size_t File_source::read(char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(),
                                    "Cannot read " + path_.string());
    }
}

void File_source::rewind()
{
    if (::lseek(fd_, 0, SEEK_SET) < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot read " + path_.string());
}

Load_result LoadQev(Byte_source& source, Plain_time time_origin, Values_store& values,
                    Point_sink& sink, const Progress& progress)
{
    return guarded(values, [&] {
        Load_result result;
        result.time_origin = time_origin;
        reserve_points(source, sink);
        Line_reader reader(source, progress);
        std::string_view line;
        std::vector<std::string> old_fields;
        const auto fail = [&](int code, std::size_t index) {
            values.clear();
            result.status = Load_status::format_error;
            result.code = code;
            result.line = index;
            return result;
        };
        for (std::size_t index = 0; reader.next(line); ++index) {
            values.append_line(line);
            if (line.empty()) continue;
            // Fields 1..6 at ";" (field 6 ends at the next ";" or the end of the line).
            std::string_view field[6];
            std::size_t count = 0;
            std::size_t start = 0;
            for (std::size_t i = 0; i < line.size() && count < 5; ++i) {
                if (line[i] == ';') {
                    field[count++] = line.substr(start, i - start);
                    start = i + 1;
                }
            }
            {
                const std::size_t stop =
                    count == 5 ? line.find(';', start) : std::string_view::npos;
                field[count++] =
                    line.substr(start, stop == std::string_view::npos ? stop : stop - start);
            }
            if (field[0].starts_with('>')) continue;
            if (field[0].empty()) return fail(3, index);
            int day = 0;
            std::optional<double> time;
            if (count == 6) time = ParseTimeOfDay(field[1]);
            if (time && parse_int_field(field[0], day)) {
                const Plain_time x = time_origin + (day - 1.0) * seconds_per_day + *time;
                for (int j = 0; j < 4; ++j) {
                    const double v = ParseValue(field[j + 2]);
                    if (IsFiniteValue(v)) add_point(result, sink, j, x, v);
                }
                continue;
            }
            // A sample line of a previous version's file, saved as it was shown: its fields
            // are also separated by white space (and may be quoted).
            split_delimited(line, old_fields);
            if (!add_previous_sample(result, sink, old_fields, time_origin))
                return fail(count < 6 ? 1 : 2, index);
        }
        return result;
    });
}

Load_result LoadPreviousA(Byte_source& source, Values_store& values, Point_sink& sink,
                          const Progress& progress)
{
    return guarded(values, [&] {
        Load_result result;
        reserve_points(source, sink);
        Line_reader reader(source, progress);
        std::string_view line;
        bool more = reader.next(line);
        // The leading header lines; the last of them is held back, as it is changed.
        std::string header;
        bool any_header = false;
        while (more && line.starts_with('>')) {
            if (any_header) values.append_line(header);
            header.assign(line);
            any_header = true;
            more = reader.next(line);
        }
        const auto no_header = [&] {
            values.clear();
            result.status = Load_status::no_header;
            return result;
        };
        if (!any_header) return no_header();
        replace_all(header, '.', '/');
        replace_all(header, ',', '/');
        const auto start = ParseDateTime(" " + header.substr(1), LocalFormat());
        if (!start) return no_header();
        result.segment_start = *start;
        result.time_origin = StartOfMonth(*start);
        values.append_line(header);
        std::string changed;
        std::vector<std::string> fields;
        for (; more; more = reader.next(line)) {
            // Kept: what a .qev file may hold, so that the text saves as one that opens again
            // (headers, empty lines, samples). A line that is none of these holds no data.
            if (line.find('>') != std::string_view::npos) {
                if (line.starts_with('>')) values.append_line(line);
                continue;
            }
            changed.assign(line);
            replace_all(changed, ',', '.');
            split_delimited(changed, fields);
            if (changed.empty() || add_previous_sample(result, sink, fields, result.time_origin))
                values.append_line(changed);
        }
        return result;
    });
}

Load_result LoadPreviousB(Byte_source& source, Plain_time now, Values_store& values,
                          Point_sink& sink, const Progress& progress)
{
    return guarded(values, [&] {
        Load_result result;
        result.segment_start = now;
        result.time_origin = StartOfMonth(now);
        values.append_line(FormatSegmentHeader(now));
        reserve_points(source, sink);
        Line_reader reader(source, progress);
        std::string_view line;
        std::string changed;
        std::vector<std::string> fields;
        while (reader.next(line)) {
            // Kept: the samples and empty lines, so that the text saves as a .qev file that
            // opens again; any other line holds no data.
            if (line.empty()) {
                values.append_line(line);
                continue;
            }
            changed.assign("1; ");
            changed.append(line);
            replace_all(changed, ',', '.');
            split_delimited(std::string_view(changed).substr(3), fields);
            if (fields.size() <= 4) continue;
            const auto time = ParseTimeOfDay(fields[0]);
            if (!time) continue;
            values.append_line(changed);
            const Plain_time x = result.time_origin + *time;
            for (int j = 0; j < 4; ++j) {
                double v = ParseValue(fields[static_cast<std::size_t>(j) + 1]);
                if (std::isinf(v)) v = 0;
                if (IsFiniteValue(v)) add_point(result, sink, j, x, v);
            }
        }
        return result;
    });
}

bool HasHeaderMark(Byte_source& source)
{
    Text_source text(source);
    std::vector<char> buffer(read_block);
    bool found = false;
    while (!found) {
        const std::size_t n = text.read(buffer.data(), buffer.size());
        if (n == 0) break;
        found = std::memchr(buffer.data(), '>', n) != nullptr;
    }
    source.rewind();
    return found;
}

Load_result LoadDataFile(const std::filesystem::path& path, Plain_time time_origin, Plain_time now,
                         Values_store& values, Point_sink& sink, const Progress& progress)
{
    return guarded(values, [&] {
        File_source source(path);
        if (!IsPreviousVersionName(path.string()))
            return LoadQev(source, time_origin, values, sink, progress);
        if (HasHeaderMark(source)) return LoadPreviousA(source, values, sink, progress);
        return LoadPreviousB(source, now, values, sink, progress);
    });
}

bool IsPreviousVersionName(std::string_view name)
{
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view extension = name.substr(dot);
    if (extension.size() != 4) return false;
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == ".csv";
}

namespace {

Write_result write_values(Atomic_file& file, const Values_store& values,
                          const std::filesystem::path& path, const Name_candidates& new_name = {})
{
    Write_result result;
    if (file.ok()) values.write_text([&](std::string_view piece) { return file.write(piece); });
    if (new_name) {
        const auto name = file.commit_new(new_name);
        result.ok = name.has_value();
        if (name) result.path = *name;
    } else {
        result.ok = file.commit();
        result.path = path;
    }
    if (result.ok)
        result.identity = file.identity();
    else
        result.error = file.error();
    return result;
}

}  // namespace

Write_result SaveValues(const Values_store& values, const std::filesystem::path& path)
{
    Atomic_file file(path);
    return write_values(file, values, path);
}

Write_result SaveValues(const Values_store& values, const std::filesystem::path& path,
                        const File_identity& owned)
{
    Atomic_file file(path, Name_origin::program, owned);
    return write_values(file, values, path);
}

Write_result SaveValuesAsNew(const Values_store& values, const std::filesystem::path& folder,
                             Plain_time now)
{
    Atomic_file file(Atomic_file::New_file{folder});
    return write_values(file, values, folder,
                        [now](int attempt) { return AutosaveName(now, attempt); });
}

Write_result ExportValues(const Values_store& values, const std::filesystem::path& path,
                          std::string_view decimal_separator, const Progress& progress)
{
    Write_result result;
    result.path = path;
    Atomic_file file(path);
    const bool plain = decimal_separator == "." || decimal_separator.empty();
    std::string out;
    out.reserve(1 << 17);
    if (!plain) out = "\xEF\xBB\xBF";
    std::uint64_t done = 0;
    const std::uint64_t total = values.line_count();
    std::string utf8;
    if (file.ok()) {
        values.for_each_line([&](std::string_view line) {
            if (!plain) {
                const bool ascii = std::all_of(line.begin(), line.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x80;
                });
                if (!ascii) {
                    utf8 = ToUtf8(line);
                    line = utf8;
                }
                for (const char c : line) {
                    if (c == '.')
                        out.append(decimal_separator);
                    else
                        out += c;
                }
            } else {
                out.append(line);
            }
            out += "\r\n";
            if (out.size() >= (1 << 16)) {
                if (!file.write(out)) return false;
                out.clear();
            }
            if (progress && ++done % 4096 == 0) progress(done, total);
            return true;
        });
        file.write(out);
    }
    result.ok = file.commit();
    if (!result.ok) result.error = file.error();
    if (result.ok && progress) progress(total, total);
    return result;
}

namespace {

std::string numbered(std::string stem, int attempt, std::string_view extension)
{
    if (attempt > 1) stem += "-" + std::to_string(attempt);
    return stem.append(extension);
}

}  // namespace

std::string AutosaveName(Plain_time now, int attempt)
{
    return numbered("noname_" + FormatPlainTime(now, "ddmmyy-hhnnss"), attempt, ".qev");
}

std::string DebugTraceName(Plain_time now, int attempt)
{
    return numbered("qev " + FormatPlainTime(now, "ddmmyy-hhmmss"), attempt, ".log");
}

}  // namespace core
