// Tokenising one line of a shader source file.
#pragma once

#include <cstddef>
#include <string_view>

namespace line_tokens {

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next maximal run of non-space bytes at or after pos; pos moves past it.
// Empty when the line holds no further token.
constexpr std::string_view next_token(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && is_space(line[pos]))
        ++pos;
    std::size_t start = pos;
    while (pos < line.size() && !is_space(line[pos]))
        ++pos;
    return line.substr(start, pos - start);
}

enum class LineKind { Text, Header, End };

// Only the keyword's own bytes are compared: "#beginglslFOO" is still a header.
constexpr LineKind classify(std::string_view firstToken) {
    constexpr std::string_view begin = "#beginglsl";
    constexpr std::string_view end = "#endglsl";
    if (firstToken.substr(0, begin.size()) == begin) return LineKind::Header;
    if (firstToken.substr(0, end.size()) == end) return LineKind::End;
    return LineKind::Text;
}

} // namespace line_tokens
