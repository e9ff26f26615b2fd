// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/record/session.h"

namespace platform::record {

// Writes a recording as the session happens, compressed, into a temporary file beside the
// one asked for; commit() finishes it and puts it in place in one step. A recording that is
// never committed (the process was killed) leaves the named file as it was.
class RecordingWriter {
  public:
    // Null, with the reason in `error`, when the temporary file cannot be made.
    static std::unique_ptr<RecordingWriter> create(const std::string& path, const Header& header,
                                                   std::string& error);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    void write(const Entry& entry);
    // Ends the session with `end`, flushes it to the disk and renames it into place, with
    // SIGINT and SIGTERM held back meanwhile. False, with the reason in `error`, when any
    // write failed; the temporary file is then removed.
    bool commit(const End& end, std::uint32_t tick, std::uint32_t ms, std::string& error);
    const std::string& path() const { return path_; }

  private:
    struct Stream;
    RecordingWriter(std::string path, std::string temporary, int fd);
    void deflateOut(int flush);
    void writeOut(const std::uint8_t* data, std::size_t size);

    std::string path_;
    std::string temporary_;
    int fd_;
    std::unique_ptr<Stream> stream_;
    std::vector<std::uint8_t> pending_;
    std::string error_;
    bool committed_ = false;
};

}  // namespace platform::record
