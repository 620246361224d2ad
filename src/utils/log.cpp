/*
 * Decides which diagnostic records pass and turns them into output lines. Filter::parse turns the
 * directive text into target and level pairs, and Filter::enabled picks the covering directive
 * with the longest target. write checks the shared State's filter, formats the line with
 * format_line, and sends it either to the installed writer or to standard output, holding the
 * State's mutex while it does so. init fills that State from the environment. Until init runs, the
 * filter is the default, which lets velk through at info and above.
 */
#include "utils/log.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <mutex>

#include "base/platform.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velk::log {
namespace {

// A level name, or "off" (a level of none). False for anything else.
bool parse_level(std::string_view text, std::optional<Level>& level) {
    // Matching ignores ASCII case, so "WARN" and "Warn" both parse as warn.
    const std::string lower = text::ascii_lower(text);
    static const std::pair<const char*, std::optional<Level>> names[] = {
        {"trace", Level::trace}, {"debug", Level::debug}, {"info", Level::info},
        {"warn", Level::warn},   {"error", Level::error}, {"off", std::nullopt},
    };
    for (const auto& [name, value] : names) {
        if (lower == name) {
            level = value;
            return true;
        }
    }
    return false;
}

// A target must be a non-empty run of ASCII letters, digits, '_', ':' and '-'; anything else makes
// the whole filter text invalid.
bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
        bool ok = text::is_ascii_alnum(c) || c == '_' || c == ':' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Matches whole path segments: "velk" covers "velk" and "velk::net" but not "velkx", because after
// the prefix the target must either end or continue with "::". An empty directive target covers
// every target.
bool covers(std::string_view directive_target, std::string_view target) {
    if (directive_target.empty()) return true;
    if (target.substr(0, directive_target.size()) != directive_target) return false;
    return target.size() == directive_target.size() || target.substr(directive_target.size(), 2) == "::";
}

// The mutex guards only the writer and the output. filter and color are read without it, so init
// must run before any concurrent logging.
struct State {
    Filter filter = Filter::parse(std::nullopt);
    bool color = true;
    std::function<void(std::string_view)> writer;
    std::mutex lock;
};

State& state() {
    static State s;
    return s;
}

const char* level_name(Level level) {
    switch (level) {
        case Level::trace: return "TRACE";
        case Level::debug: return "DEBUG";
        case Level::info: return "INFO";
        case Level::warn: return "WARN";
        case Level::error: return "ERROR";
    }
    return "";
}

const char* level_color(Level level) {
    switch (level) {
        case Level::trace: return "\x1b[35m";
        case Level::debug: return "\x1b[34m";
        case Level::info: return "\x1b[32m";
        case Level::warn: return "\x1b[33m";
        case Level::error: return "\x1b[31m";
    }
    return "";
}

}  // namespace

std::optional<std::vector<Filter::Directive>> Filter::parse_directives(const std::string& text) {
    std::vector<Directive> out;
    for (const std::string& piece : text::split(text, ',')) {
        // Empty pieces, such as the one in "info,,velk=debug", are skipped. A text made only of
        // them gives no directives, and then enabled lets nothing through.
        if (piece.empty()) continue;
        size_t eq = piece.find('=');
        if (eq == std::string::npos) {
            std::optional<Level> level;
            if (parse_level(piece, level)) {
                out.push_back({"", level});
            } else if (valid_target(piece)) {
                out.push_back({piece, Level::trace});  // a bare target enables all of it
            } else {
                return std::nullopt;
            }
            continue;
        }
        std::string target = piece.substr(0, eq);
        std::optional<Level> level;
        // Both halves must be valid: "velk=loud" or "=info" rejects the whole text, which parse
        // then replaces with the default.
        if (!parse_level(std::string_view(piece).substr(eq + 1), level) || !valid_target(target)) return std::nullopt;
        out.push_back({target, level});
    }
    return out;
}

Filter Filter::parse(const std::optional<std::string>& text) {
    Filter f;
    std::optional<std::vector<Directive>> parsed;
    if (text && utf8::is_valid(*text)) parsed = parse_directives(*text);
    f.m_directives = parsed ? std::move(*parsed) : std::vector<Directive>{{"velk", Level::info}};
    return f;
}

bool Filter::enabled(std::string_view target, Level level) const {
    const Directive* best = nullptr;
    for (const auto& d : m_directives) {
        // The >= lets a later directive with an equally long target replace an earlier one, so
        // "velk=debug,velk=warn" ends at warn.
        if (covers(d.target, target) && (!best || d.target.size() >= best->target.size())) best = &d;
    }
    // A record is turned away when no directive covers it or the winning one is "off"; otherwise
    // >= on the enumerators keeps levels at or above the directive's.
    return best && best->level && level >= *best->level;
}

std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                        std::string_view message, const Fields& fields, bool color) {
    using namespace std::chrono;
    const auto micros = floor<microseconds>(when);
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss clock{micros - day};
    std::string time = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                   clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                                   clock.subseconds().count());
    std::string level_text = fmt::format("{:>5}", level_name(level));
    std::string line;
    if (color) {
        line = fmt::format("\x1b[2m{}\x1b[0m {}{}\x1b[0m \x1b[2m{}:\x1b[0m {}", time, level_color(level), level_text,
                           target, message);
    } else {
        line = fmt::format("{} {} {}: {}", time, level_text, target, message);
    }
    for (const auto& [name, value] : fields) line += fmt::format(" {}={}", name, value);
    return line;
}

void init() {
    State& s = state();
    s.filter = Filter::parse(platform::get_env(k_filter_variable));
    auto no_color = platform::get_env("NO_COLOR");
    // Colour is switched off only when NO_COLOR holds a non-empty value.
    s.color = !(no_color && !no_color->empty());
}

void write(Level level, std::string_view target, std::string_view message, const Fields& fields) {
    State& s = state();
    if (!s.filter.enabled(target, level)) return;
    std::string line = format_line(std::chrono::system_clock::now(), level, target, message, fields, s.color) + "\n";
    std::lock_guard guard(s.lock);
    // The writer runs with the mutex held, so it must not call write, which would lock the same
    // mutex again.
    if (s.writer) {
        s.writer(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void set_writer(std::function<void(std::string_view)> writer) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.writer = std::move(writer);
}

}  // namespace velk::log
