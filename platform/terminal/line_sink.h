// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace platform::terminal {

// One output shared by many threads, a whole line at a time: lines of different writers never
// mix.
class LineSink {
  public:
    explicit LineSink(std::ostream& out) : out_(out) {}
    void writeLine(std::string_view line);

  private:
    std::mutex mutex_;
    std::ostream& out_;
};

// A stream of one writer: each complete line goes to the sink with the prefix in front. A line
// left without its end is written when the stream is destroyed. `onLine`, when set, sees each
// line without the prefix, on the writer's thread.
class PrefixedStream final : public std::ostream {
  public:
    PrefixedStream(LineSink& sink, std::string prefix,
                   std::function<void(const std::string&)> onLine = {});
    ~PrefixedStream() override;

  private:
    class Buffer final : public std::streambuf {
      public:
        Buffer(LineSink& sink, std::string prefix, std::function<void(const std::string&)> onLine)
            : sink_(sink), prefix_(std::move(prefix)), onLine_(std::move(onLine)) {}
        void finish();

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

      private:
        void emit();

        LineSink& sink_;
        std::string prefix_;
        std::function<void(const std::string&)> onLine_;
        std::string line_;
    };

    Buffer buffer_;
};

}  // namespace platform::terminal
