// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/record/format.h"
#include "platform/record/recording_writer.h"

namespace record_test {

// A folder of its own for each test, removed with it.
class TempFolder {
  public:
    // Each folder gets a new path under the system temp directory and is created at once, so tests
    // can write into it straight away.
    TempFolder() {
        // The name joins the process id with a per-process counter, for example
        // quill-record-1234-0 and then quill-record-1234-1. Folders made in one run therefore
        // differ by the counter, and those from test processes running side by side differ by the
        // pid.
        path_ = std::filesystem::temp_directory_path() /
                ("quill-record-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
        std::filesystem::create_directories(path_);
    }
    // The folder goes with everything written into it, so nothing a test leaves there outlives the
    // TempFolder.
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    // Shared by every TempFolder in the process and bumped once per construction.
    static inline int next_ = 0;
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator copies raw bytes, whitespace included; a file that cannot be opened
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // trunc discards any earlier content, so the file holds exactly `bytes` afterwards.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Writes `recording` as the recorder does; the bytes of the file.
inline std::vector<std::uint8_t> Encode(const platform::record::Recording& recording) {
    // The file lives in a folder that is removed when Encode returns, after its bytes have been
    // read back.
    TempFolder folder;
    std::string path = folder.file("made.rec");
    std::string error;
    auto writer = platform::record::RecordingWriter::create(path, recording.header, error);
    // Failure to create the writer, like a failed commit below, gives an empty vector, so callers
    // see failure as no bytes.
    if (!writer) return {};
    platform::record::End end;
    std::uint32_t tick = 0, ms = 0;
    for (const auto& entry : recording.entries) {
        // End entries are not written as entries. The last one seen, with its tick and ms, is held
        // back for commit, which closes the file; without one, a default End at tick 0 and ms 0 is
        // committed.
        if (const auto* last = std::get_if<platform::record::End>(&entry.what)) {
            end = *last;
            tick = entry.tick;
            ms = entry.ms;
            continue;
        }
        writer->write(entry);
    }
    if (!writer->commit(end, tick, ms, error)) return {};
    return ReadBytes(path);
}

}  // namespace record_test
