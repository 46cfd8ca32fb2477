// SPDX-License-Identifier: GPL-3.0-or-later
// The debug trace ([Log] DBG): a new file in the program's data folder, never one that is
// already there, holding the session's trace text with the device's control characters made
// visible, so that reading the file cannot drive the reader's terminal.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "core/base/plain_time.h"

namespace core {

class TraceFile final : public std::ostream
{
public:
    // Not open: everything written is dropped.
    TraceFile();
    ~TraceFile() override;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Creates the trace file for a start at `now` in `folder` (debugTraceName; a name that is
    // taken, a symbolic link included, is never opened). False with the reason in `error`
    // (when given) when no file could be created.
    bool open(const std::filesystem::path& folder, PlainTime now, std::string* error = nullptr);
    bool isOpen() const;
    const std::filesystem::path& path() const { return path_; }

    // Writes `text` as a line of its own, at once (printable UTF-8 as it is, everything else
    // escaped as the trace text is): what the
    // program reports while nobody watches (QevGraph --record). It goes out with one write()
    // of its own, past the stream's buffer, so it may come from another thread than the
    // session's writes (at worst it lands between two pieces of a line of theirs).
    void note(std::string_view text);

private:
    class EscapingBuffer;
    std::unique_ptr<EscapingBuffer> buffer_;
    std::filesystem::path path_;
};

// The trace text of `bytes`: line feeds and tabs as they are, a backslash as "\\", every
// other byte below 0x20 or from 0x7F on as "\x" and two hexadecimal digits.
std::string escapeTraceText(std::string_view bytes);

}  // namespace core
