// Lyrics text files: LRC time stamps, or plain lines spread evenly over the track.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vbmp3 {

class Lyrics {
public:
    // Parses file bytes (UTF-16 with a BOM; else UTF-8 with or without a BOM when valid, the
    // locale's multibyte code page when valid in it, else Windows-1252). Lines are kept in time
    // order.
    void parse(std::string_view bytes);
    // Timed lines from elsewhere (a tag): times in ms, in any order; texts in UTF-8.
    void setTimed(std::vector<std::pair<std::int64_t, std::string>> lines);
    void clear() { lines_.clear(); timed_ = false; }
    bool empty() const { return lines_.empty(); }
    std::size_t size() const { return lines_.size(); }
    bool timed() const { return timed_; }

    // The index of the line shown at `ms` into a track of `totalMs`; -1 before the first line.
    std::ptrdiff_t current(std::int64_t ms, std::int64_t totalMs) const;
    const std::string& text(std::size_t i) const { return lines_[i].text; }
    std::int64_t time(std::size_t i, std::int64_t totalMs) const;
    // When the line shown at `ms` next gives way to another; -1 when it never does.
    std::int64_t nextChange(std::int64_t ms, std::int64_t totalMs) const;
    // Every line in order, each ended by a newline; no time stamps.
    std::string allText() const;

private:
    struct Line {
        std::int64_t ms = 0;
        std::string text;
    };
    std::vector<Line> lines_;
    bool timed_ = false;
};

} // namespace vbmp3
