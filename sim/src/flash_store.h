// SPDX-License-Identifier: LGPL-2.1-or-later
// The flash store: what the thermometer keeps while unpowered. Its settings (with the factors,
// filters and reference correction), the measurement log and the script pages, and the flash
// file that carries them from one process to the next, locked while a host holds the device.
// Not thread-safe: the firmware calls it under the thermometer's lock.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "flash_file.h"
#include "settings.h"
#include "sim/thermometer.h"

namespace sim {

class FlashStore
{
public:
    FlashStore() = default;
    ~FlashStore();
    FlashStore(const FlashStore&) = delete;
    FlashStore& operator=(const FlashStore&) = delete;

    // The geometry, log capacity and file of the options. A new geometry erases the script
    // (true then); a smaller capacity drops the oldest records.
    bool configure(const ThermometerOptions& options);

    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }

    // --- the log ---
    const std::deque<LogRecord>& log() const { return log_; }
    // Appends a record, dropping the oldest beyond the capacity.
    void appendLog(const LogRecord& record);
    void clearLog() { log_.clear(); }

    // --- the script pages ---
    std::size_t pageCount() const { return pageCount_; }
    std::size_t pageSize() const { return pageSize_; }
    std::size_t capacity() const { return pageCount_ * pageSize_; }
    std::uint8_t byte(std::size_t at) const { return bytes_[at]; }
    // The stored script, while one is valid; empty otherwise.
    bool scriptValid() const { return scriptValid_; }
    std::size_t scriptSize() const { return scriptValid_ ? scriptSize_ : 0; }
    Bytes script() const;
    // Writes a page buffer holding `fill` bytes to page `index`: the stored script is
    // invalid from then until a good fixScript().
    void storePage(std::size_t index, const Bytes& page, std::size_t fill);
    // Valid when the pages stored since the last fix or erase hold exactly `size` bytes from
    // the start (full pages, then the rest); otherwise the script stays invalid and the
    // upload must start over.
    bool fixScript(std::size_t size);
    // Every byte 0xff, no script.
    void erase();

    // --- the flash file ---
    // Reads the file when the thermometer is created, unless another process holds it (and
    // may be writing it): the claim reads it then.
    void loadFile();
    // Writes the file in place when anything changed since it was last read or written.
    void save();
    enum class Claim {
        Busy,      // another process holds the file
        Held,      // taken (or no file to share)
        Reloaded,  // taken, and another process had changed it: a power-on with that flash
    };
    Claim claim();
    void release();

private:
    void load(const std::string& text);

    Settings settings_;
    std::deque<LogRecord> log_;
    std::size_t logCapacity_ = 1;

    std::size_t pageCount_ = 0;
    std::size_t pageSize_ = 0;
    Bytes bytes_;
    std::vector<long> storedFill_;  // per page: bytes stored since the last fix or erase; -1
    std::size_t scriptSize_ = 0;
    bool scriptValid_ = false;

    // The flash file while a host holds the thermometer: open and locked (flock), written in
    // place, so that the lock stays on the one file every process opens. Claims counts the
    // connections holding it (a replugged thermometer's old one may not have let go yet).
    std::string path_;
    flash::File lock_ = flash::invalidFile;
    int claims_ = 0;
    std::string text_;  // the file's text as last read or written here
};

}  // namespace sim
