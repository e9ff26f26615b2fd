// SPDX-License-Identifier: Apache-2.0
#include "platform/record/recording_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/record/format.h"
#include "platform/stop_signals.h"

namespace platform::record {

struct RecordingWriter::Stream {
    z_stream z{};
};

namespace {

// Gives the folder part of a path: "out/a.rec" gives "out", "/a.rec" gives "/", "a.rec" gives ".".
std::string Folder(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads errno, so it must be called right after the call that failed.
std::string Reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// A path that ends in '/' has an empty name and is refused. The temporary file is hidden beside
// the target: "out/a.rec" becomes "out/.a.rec.XXXXXX", with mkostemp replacing the X's, so
// rename() later moves it within the same folder.
std::unique_ptr<RecordingWriter> RecordingWriter::create(const std::string& path,
                                                         const Header& header, std::string& error) {
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        error = "names a folder, not a file";
        return nullptr;
    }
    std::string temporary = Folder(path) + "/." + name + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Reason("cannot be written");
        return nullptr;
    }
    std::unique_ptr<RecordingWriter> writer(new RecordingWriter(path, temporary, fd));
    if (deflateInit(&writer->stream_->z, Z_BEST_COMPRESSION) != Z_OK) {
        error = "the compressor cannot be set up";
        return nullptr;
    }
    auto head = encodeHead(header);
    // The head goes out uncompressed, ahead of any deflate output.
    writer->writeOut(head.data(), head.size());
    if (!writer->error_.empty()) {
        error = writer->error_;
        return nullptr;
    }
    return writer;
}

RecordingWriter::RecordingWriter(std::string path, std::string temporary, int fd)
    : path_(std::move(path)),
      temporary_(std::move(temporary)),
      fd_(fd),
      stream_(std::make_unique<Stream>()) {}

// An uncommitted writer removes its temporary file. fd_ is -1 after commit(), so the file is not
// closed twice.
RecordingWriter::~RecordingWriter() {
    deflateEnd(&stream_->z);
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

// Retries on EINTR and after short writes. A failed write or one of zero bytes sets error_, after
// which every later write is skipped, so the first reason is the one kept.
void RecordingWriter::writeOut(const std::uint8_t* data, std::size_t size) {
    while (size > 0 && error_.empty()) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = Reason("a write failed");
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Feeds all of pending_ to deflate through a 16 KiB chunk. A full chunk means more output may
// follow. With Z_FINISH the loop also goes on while deflate returns Z_OK, until it reports the
// stream's end.
void RecordingWriter::deflateOut(int flush) {
    z_stream& z = stream_->z;
    z.next_in = pending_.data();
    z.avail_in = static_cast<uInt>(pending_.size());
    std::uint8_t chunk[16384];
    int result;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = deflate(&z, flush);
        writeOut(chunk, sizeof chunk - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && result == Z_OK));
    pending_.clear();
}

void RecordingWriter::write(const Entry& entry) {
    encodeEntry(entry, pending_);
    // Entries gather in pending_ and are compressed once 64 KiB have built up.
    if (pending_.size() >= 65536) deflateOut(Z_NO_FLUSH);
}

bool RecordingWriter::commit(const End& end, std::uint32_t tick, std::uint32_t ms,
                             std::string& error) {
    // The run is over; what it was asked to stop with must not cut the file short now.
    SignalsHeld held;
    // The End entry goes in before the stream is finished, so the stream always closes on it.
    write(Entry{tick, ms, end});
    deflateOut(Z_FINISH);
    if (error_.empty() && ::fsync(fd_) != 0) error_ = Reason("it could not be flushed");
    // The file is closed even after an earlier error, and the first reason is kept.
    if (::close(fd_) != 0 && error_.empty()) error_ = Reason("it could not be closed");
    fd_ = -1;
    // Only a file that was written, flushed and closed without error replaces the target.
    if (error_.empty() && ::rename(temporary_.c_str(), path_.c_str()) != 0)
        error_ = Reason("it could not be put in place");
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    // From here on the destructor leaves the file alone.
    committed_ = true;
    // The rename itself reaches the disk with its folder.
    int folder = ::open(Folder(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace platform::record
