// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal/line_sink.h"

namespace platform::terminal {

void LineSink::writeLine(std::string_view line) {
    // The lock covers the line, its line feed and the flush, so one thread's whole line reaches
    // out_ before another thread's begins.
    std::lock_guard lock(mutex_);
    out_ << line << '\n' << std::flush;
}

// The base is built with no buffer because buffer_ is a member and is constructed after the base.
// The body attaches it once it exists.
PrefixedStream::PrefixedStream(LineSink& sink, std::string prefix,
                               std::function<void(const std::string&)> onLine)
    : std::ostream(nullptr), buffer_(sink, std::move(prefix), std::move(onLine)) {
    rdbuf(&buffer_);
}

PrefixedStream::~PrefixedStream() {
    // Writes a last line that never got its line feed; an empty remainder writes nothing.
    buffer_.finish();
}

void PrefixedStream::Buffer::finish() {
    if (!line_.empty()) emit();
}

void PrefixedStream::Buffer::emit() {
    // onLine sees the line without the prefix, before the sink writes it, and before the sink's
    // lock is taken.
    if (onLine_) onLine_(line_);
    sink_.writeLine(prefix_ + line_);
    line_.clear();
}

PrefixedStream::Buffer::int_type PrefixedStream::Buffer::overflow(int_type c) {
    // EOF is not a character, so it is reported as success; the stream's state stays good and
    // nothing is appended.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    if (ch == '\n')
        emit();
    else
        line_ += ch;
    return c;
}

std::streamsize PrefixedStream::Buffer::xsputn(const char* s, std::streamsize n) {
    // No put area is ever set, so every character goes through overflow, and all n are always
    // reported as written.
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
}

}  // namespace platform::terminal
