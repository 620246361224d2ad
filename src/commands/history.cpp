/*
 * Renders `velk history`: the snapshot index entries with their changes, newest first, as JSON or
 * as a timeline. Each entry shows a relative age, its id, an optional tag and per-category counts
 * from its summary. With --detailed it also shows every change with its old and new values.
 * history_age and render_history receive `now` as a parameter, so their output depends only on
 * their arguments.
 */
#include "commands/history.hpp"

#include <fmt/format.h>

#include "model/record_json.hpp"
#include "services/history.hpp"
#include "ui/output.hpp"
#include "ui/width.hpp"

namespace velk::commands {
namespace {

using ui::Color;

// Values of 60 bytes or more are cut to 57 characters and "..." (unstyled).
// The cut is made on the value itself, before its control characters are
// escaped.
std::string shorten(const std::string& value, const ui::Style& style) {
    // size() counts bytes while truncate_chars counts characters. For example, a 70-byte value
    // becomes its first 57 characters plus "...".
    if (value.size() < 60) return ui::paint_data(value, style);
    return ui::paint_data(ui::truncate_chars(value, 57), style) + "...";
}

// Each row points at one counter in DiffSummary through a member pointer, so the timeline loops
// over this table instead of naming each field.
struct SummaryRow {
    uint64_t DiffSummary::*count;
    const char* glyph;
    Color color;
    const char* text;
};

// Row order is print order; a row whose count is zero is skipped.
constexpr SummaryRow k_summary_rows[] = {
    {&DiffSummary::packages_added, "+", Color::green, "packages added"},
    {&DiffSummary::packages_removed, "-", Color::red, "packages removed"},
    {&DiffSummary::packages_updated, "~", Color::yellow, "packages updated"},
    {&DiffSummary::env_vars_changed, "⚙", Color::blue, "environment variables changed"},
    {&DiffSummary::extensions_added, "+", Color::green, "extensions added"},
    {&DiffSummary::extensions_removed, "-", Color::red, "extensions removed"},
};

std::pair<const char*, Color> change_glyph(ChangeType type) {
    switch (type) {
        case ChangeType::added: return {"+", Color::green};
        case ChangeType::removed: return {"-", Color::red};
        case ChangeType::updated:
        case ChangeType::modified: return {"~", Color::yellow};
    }
    // Reached only for a value outside the listed enumerators.
    return {"~", Color::yellow};
}

// Whole seconds from `from` to `to`, truncated toward zero. Taken apart into
// seconds and the rest, because a nanosecond difference of times centuries
// apart does not fit 64 bits.
long long elapsed_seconds(UtcTime from, UtcTime to) {
    const auto from_s = std::chrono::floor<std::chrono::seconds>(from);
    const auto to_s = std::chrono::floor<std::chrono::seconds>(to);
    // Example: from 10.7 s to 12.2 s, the whole-second difference is 2 and the rest is 0.2 − 0.7 =
    // −0.5, so the result drops to 1. That is the true 1.5 s span truncated.
    long long seconds = (to_s - from_s).count();
    const auto rest = (to - to_s) - (from - from_s);
    if (seconds > 0 && rest.count() < 0) --seconds;
    // This is the mirror case for negative spans. From 12.2 s to 10.7 s gives −2 with a rest of
    // +0.5, so the result is −1.
    if (seconds < 0 && rest.count() > 0) ++seconds;
    return seconds;
}

}  // namespace

std::string history_age(const std::string& timestamp, UtcTime now) {
    UtcTime when;
    try {
        when = time::parse_rfc3339(timestamp);
    } catch (const std::exception&) {
        return timestamp;
    }
    const long long elapsed = elapsed_seconds(when, now);
    // A negative span, such as a timestamp in the future, also reads "just now".
    if (elapsed < 60) return "just now";
    // For example, 7200 s gives "2 hours ago". From 604800 s, which is seven days, onward, the UTC
    // date and time are shown instead.
    if (elapsed < 3600) return fmt::format("{} minutes ago", elapsed / 60);
    if (elapsed < 86400) return fmt::format("{} hours ago", elapsed / 3600);
    if (elapsed < 604800) return fmt::format("{} days ago", elapsed / 86400);
    return time::format_utc(when, "%Y-%m-%d %H:%M:%S");
}

std::string render_history(const std::vector<HistoryEntry>& entries, bool detailed, UtcTime now) {
    auto paint = [](std::string_view text, ui::Style style) { return ui::paint(text, style); };
    using ui::bold;
    if (entries.empty()) {
        return "\n" + ui::note("no snapshot history — run `velk snapshot` first") + "\n\n";
    }
    std::string out = ui::heading("ᛏ", "TIMELINE — runes etched in the vault") + "\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const auto& meta = entry.metadata;
        // The first entry, the newest, gets the filled marker.
        const std::string marker = i == 0 ? paint("●", bold(Color::bright_green)) : paint("○", ui::dim());
        std::string tag_part;
        if (meta.tag) tag_part = " [" + ui::paint_data(*meta.tag, bold(Color::bright_cyan)) + "]";
        // An age that does not parse is the index's text as it stands.
        out += fmt::format("  {} {} ({}){}\n", marker,
                           ui::paint_data(history_age(meta.timestamp, now), ui::fg(Color::cyan)),
                           ui::paint_data(meta.id, bold(Color::bright_yellow)), tag_part);
        if (entry.changes.empty()) {
            out += ui::note("No changes from previous snapshot", {.gap = ui::GlyphGap::one}) + "\n";
        } else {
            for (const auto& row : k_summary_rows) {
                // The member pointer reads that row's counter from this entry's summary.
                const uint64_t count = entry.summary.*row.count;
                if (count == 0) continue;
                out += ui::status_line(row.glyph, ui::fg(row.color), fmt::format("{} {}", count, row.text),
                                       ui::GlyphGap::one) +
                       "\n";
            }
            if (detailed) {
                for (const auto& change : entry.changes) {
                    auto [glyph, glyph_color] = change_glyph(change.change_type);
                    out += fmt::format("    {} {} ({})\n", paint(glyph, ui::fg(glyph_color)),
                                       ui::paint_data(change.item, ui::fg(Color::bright_white)),
                                       ui::paint_data(change.category, ui::dim()));
                    if (change.old_value) {
                        out += "      " + paint("was:", ui::dim()) + " " + shorten(*change.old_value, ui::dim()) + "\n";
                    }
                    if (change.new_value) {
                        out += "      " + paint("now:", ui::dim()) + " " +
                               shorten(*change.new_value, ui::fg(Color::green)) + "\n";
                    }
                }
            }
        }
        out += "\n";
    }
    out += "  " + paint(ui::horizontal_rule(), ui::dim()) + "\n";
    // The hint names the newest entry's id; entries cannot be empty here because of the early
    // return above.
    const std::string rollback = ui::paint_data("velk rollback " + entries.front().metadata.id, bold(Color::cyan));
    out += ui::hint("rollback to a rune with " + rollback) + "\n\n";
    return out;
}

void run_history_command(CommandContext ctx, cli::HistoryArgs args) {
    const auto entries = history::history_entries_with_changes(ctx.velk_dir);
    if (args.json) {
        ui::print(record::to_json_pretty(entries) + "\n");
        return;
    }
    // `now` is taken once, so every entry is aged against the same instant.
    ui::print(render_history(entries, args.detailed, time::now()));
}

}  // namespace velk::commands
