#pragma once
// The diagnostic log: one line per record on standard output, filtered by the
// VELK_LOG variable. User output never goes through here.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::log {

enum class Level { trace, debug, info, warn, error };

inline constexpr const char* k_filter_variable = "VELK_LOG";

// Directives are `level` or `target=level`, comma-separated. A target covers
// itself and everything below it at "::"; the most specific directive wins.
class Filter {
public:
    // Unset (none), not UTF-8 or any bad directive gives "velk=info"; "" lets nothing through.
    static Filter parse(const std::optional<std::string>& text);
    bool enabled(std::string_view target, Level level) const;

private:
    struct Directive {
        std::string target;  // empty: every target
        std::optional<Level> level;  // none: off
    };
    static std::optional<std::vector<Directive>> parse_directives(const std::string& text);
    std::vector<Directive> m_directives;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// "{time} {level} {target}: {message}" and the fields as " name=value".
std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                        std::string_view message, const Fields& fields, bool color);

// Reads the filter and the colour choice once; later records use them.
void init();

// Where finished lines go (standard output by default). The program points it
// at the terminal layer so records never cut across a running progress bar.
void set_writer(std::function<void(std::string_view line)> writer);
void write(Level level, std::string_view target, std::string_view message, const Fields& fields = {});

inline void warn(std::string_view target, std::string_view message, const Fields& fields = {}) {
    write(Level::warn, target, message, fields);
}

}  // namespace velk::log
