/*
 * Works around yaml-cpp in both directions. yaml_scalar writes a string plain when no YAML reader
 * could take it for anything else, and double-quoted with escapes otherwise. parse_yaml accepts at
 * most one document, and YamlSource lets the shared record reader walk the resulting node. kind()
 * types each scalar from yaml-cpp's tag and the core-schema tests is_integer and is_float. Every
 * read_* checks kind() before parsing the text itself, so a mismatch goes through fail_type with
 * describe()'s account of the value and the node's position when it has one.
 */
#include "model/record_yaml.hpp"

#include <yaml-cpp/eventhandler.h>

#include <charconv>
#include <cmath>
#include <sstream>

#include "base/error.hpp"
#include "base/text.hpp"

namespace velk::record {
namespace {

// Empty text never matches, so a lone sign such as "-" is not an integer.
bool all_of(std::string_view text, bool (*pred)(char)) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!pred(c)) return false;
    }
    return true;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The YAML 1.2 core schema's integers (decimal, 0x, 0o).
bool is_integer(std::string_view s) {
    // Only lowercase prefixes are taken and no sign may precede them: "-0x1F" loses its sign and
    // then fails the digit test.
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x') return all_of(s.substr(2), text::is_hex_digit);
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o') return all_of(s.substr(2), is_octal);
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    return all_of(s, text::is_ascii_digit);
}

// Accepts a sign, digits with an optional fraction, and an optional exponent: "1.", ".5" and
// "1.5E-2" pass, while "1e" and "." do not; plain integers pass too.
bool is_float(std::string_view s) {
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
    std::size_t i = 0;
    std::size_t int_digits = 0;
    while (i < s.size() && text::is_ascii_digit(s[i])) ++i, ++int_digits;
    std::size_t frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && text::is_ascii_digit(s[i])) ++i, ++frac_digits;
    }
    if (int_digits == 0 && frac_digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && text::is_ascii_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

// Could any YAML reader (1.1 or 1.2) take this plain scalar for a number?
// Errs on the side of quoting: "1_000", "0b1", "1:20" and "0x1G" all count.
bool looks_numeric(std::string_view s) {
    if (is_integer(s) || is_float(s)) return true;
    // Beyond the strict forms, a body counts if it starts with a digit, or with '.' and a digit,
    // and uses only hex digits and number punctuation; so "1.2.3" and "1_000" count while "abc"
    // does not.
    std::string_view body = s;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
    if (body.empty()) return false;
    if (!text::is_ascii_digit(body[0]) && !(body[0] == '.' && body.size() > 1 && text::is_ascii_digit(body[1]))) return false;
    for (char c : body) {
        if (!(text::is_hex_digit(c) || c == '.' || c == '_' || c == ':' || c == '+' || c == '-' || c == 'x' || c == 'o' ||
              c == 'X' || c == 'O')) {
            return false;
        }
    }
    return true;
}

// Line breaks beyond ASCII and the byte-order mark, which a YAML reader does
// not keep as written in a plain scalar, with their double-quoted escapes.
constexpr std::pair<std::string_view, std::string_view> k_special_chars[] = {
    {"\xC2\x85", "\\N"}, {"\xE2\x80\xA8", "\\L"}, {"\xE2\x80\xA9", "\\P"}, {"\xEF\xBB\xBF", "\\uFEFF"}};

// Returns the table entry whose bytes begin at position i, or nullptr.
const std::pair<std::string_view, std::string_view>* special_char_at(std::string_view s, std::size_t i) {
    for (const auto& special : k_special_chars) {
        if (s.substr(i).starts_with(special.first)) return &special;
    }
    return nullptr;
}

bool needs_quotes(std::string_view s) {
    if (s.empty()) return true;
    // Compared case-insensitively, so "Yes" or "NULL" is quoted and cannot come back as a boolean
    // or null.
    static constexpr std::string_view words[] = {"null", "~", "true", "false", "yes", "no", "on", "off", "y", "n"};
    const std::string low = text::ascii_lower(s);
    for (auto word : words) {
        if (low == word) return true;
    }
    // Text such as "1.10" would otherwise read back as a number.
    if (looks_numeric(s)) return true;
    const char first = s.front();
    const char last = s.back();
    // Leading or trailing blanks would be dropped by a reader.
    if (first == ' ' || first == '\t' || last == ' ' || last == '\t') return true;
    // A first character that YAML treats as an indicator (sequence entry, key, flow collection,
    // comment, anchor, alias, tag, block scalar, quote, directive or reserved) would change how
    // the scalar is read.
    if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(first) != std::string_view::npos) return true;
    // A trailing colon would make the text a mapping key.
    if (last == ':') return true;
    if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos ||
        s.find(":\t") != std::string_view::npos || s.find("\t#") != std::string_view::npos) {
        return true;
    }
    // Text beginning with a document marker could be read as the start or end of a document.
    if (s.starts_with("---") || s.starts_with("...")) return true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Control bytes other than tab, DEL and the listed special sequences can only be written
        // escaped.
        if ((c < 0x20 && c != '\t') || c == 0x7F || special_char_at(s, i)) return true;
    }
    return false;
}

std::string double_quoted(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        // Any other control byte becomes \x and two hex digits, e.g. byte 0x1B gives "\x1B".
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else if (auto special = special_char_at(s, i)) {
            out += special->second;
            // Skips the rest of the matched sequence; it adds one less because the loop's ++i adds
            // the last.
            i += special->first.size() - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string yaml_scalar(std::string_view text) {
    return needs_quotes(text) ? double_quoted(text) : std::string(text);
}

namespace {

// Where each document starts, nothing else.
class DocumentStarts : public YAML::EventHandler {
public:
    // One mark per document start, in order; count_documents uses its size and compares its last
    // two entries.
    std::vector<YAML::Mark> marks;

    void OnDocumentStart(const YAML::Mark& mark) override { marks.push_back(mark); }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}
};

bool same_place(const YAML::Mark& a, const YAML::Mark& b) { return a.pos == b.pos; }

// The number of documents. yaml-cpp 0.7 takes a "," where a document's node
// should begin for an endless run of empty documents that all start there;
// that is refused as the syntax error it is.
std::size_t count_documents(const std::string& text) {
    // Parses events only and builds no nodes; the text is parsed again by YAML::Load once the
    // count is known.
    std::istringstream in(text);
    YAML::Parser parser(in);
    DocumentStarts starts;
    while (parser.HandleNextDocument(starts)) {
        const auto& marks = starts.marks;
        // Two successive documents starting at the same offset mean no progress, so the loop stops
        // with an exception instead of running on.
        if (marks.size() >= 2 && same_place(marks[marks.size() - 1], marks[marks.size() - 2])) {
            throw YAML::ParserException(marks.back(), "did not find expected node content");
        }
    }
    return starts.marks.size();
}

}  // namespace

YAML::Node parse_yaml(std::string_view text) {
    try {
        // Copied once because both the event parser and YAML::Load take a std::string.
        const std::string whole(text);
        // A second document would hold settings that are never read.
        const std::size_t documents = count_documents(whole);
        if (documents > 1) throw Error("deserializing from YAML containing more than one document is not supported");
        // Text with no documents yields a default YAML::Node.
        return documents == 0 ? YAML::Node() : YAML::Load(whole);
    } catch (const YAML::Exception& e) {
        if (e.mark.is_null()) throw Error(e.msg);
        // yaml-cpp marks are 0-based; adding 1 gives a 1-based line and column.
        throw Error(fmt::format("{} at line {} column {}", e.msg, e.mark.line + 1, e.mark.column + 1));
    }
}

Kind YamlSource::kind() const {
    // A missing node is treated like a null one.
    if (!m_node.IsDefined() || m_node.IsNull()) return Kind::null;
    if (m_node.IsMap()) return Kind::object;
    if (m_node.IsSequence()) return Kind::array;
    if (m_node.Tag() != "?") return Kind::string;  // quoted, block or explicitly tagged
    const std::string& s = m_node.Scalar();
    // Only lowercase true and false are booleans; "True" or "yes" is a string, and yaml_scalar
    // quotes those words so they come back as strings.
    if (s == "true" || s == "false") return Kind::boolean;
    // A plain scalar in core-schema number form is a number, whatever type the reader expects.
    if (is_integer(s) || is_float(s)) return Kind::number;
    return Kind::string;
}

std::string YamlSource::key_text(const YAML::Node& key) const {
    // A key that is a map or sequence fails at the key's own position.
    if (!key.IsScalar()) YamlSource(key).fail_type("a string key");
    return key.Scalar();
}

std::string YamlSource::describe() const {
    switch (kind()) {
        case Kind::null: return "null";
        case Kind::boolean: return fmt::format("boolean `{}`", m_node.Scalar());
        case Kind::number:
            // The text decides integer versus floating point, so "7" is described as an integer
            // and "7.0" as floating point.
            return fmt::format("{} `{}`", is_integer(m_node.Scalar()) ? "integer" : "floating point", m_node.Scalar());
        case Kind::string: return fmt::format("string \"{}\"", m_node.Scalar());
        case Kind::object: return "map";
        case Kind::array: return "sequence";
    }
    return "value";
}

void YamlSource::fail(std::string_view message) const {
    auto mark = m_node.Mark();
    if (mark.is_null()) throw Error(std::string(message));
    throw Error(fmt::format("{} at line {} column {}", message, mark.line + 1, mark.column + 1));
}

void YamlSource::fail_type(std::string_view expected) const {
    fail(fmt::format("invalid type: {}, expected {}", describe(), expected));
}

std::string YamlSource::read_string(std::string_view expected) const {
    if (kind() != Kind::string) fail_type(expected);
    return m_node.Scalar();
}

std::string YamlSource::read_scalar_text(std::string_view expected) const {
    const Kind k = kind();
    // Any scalar kind passes, so a number or boolean comes back as its written text, e.g. "0x1F"
    // stays "0x1F".
    if (k == Kind::null || k == Kind::object || k == Kind::array) fail_type(expected);
    return m_node.Scalar();
}

bool YamlSource::read_bool(std::string_view expected) const {
    if (kind() != Kind::boolean) fail_type(expected);
    return m_node.Scalar() == "true";
}

std::uint64_t YamlSource::read_u64(std::string_view expected) const {
    if (kind() != Kind::number) fail_type(expected);
    std::string_view s = m_node.Scalar();
    std::uint64_t value = 0;
    bool ok = false;
    // Hex and octal go through from_chars with base 16 or 8, e.g. "0x1F" gives 31.
    if (s.starts_with("0x")) {
        auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), value, 16);
        ok = ec == std::errc() && end == s.data() + s.size();
    } else if (s.starts_with("0o")) {
        auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), value, 8);
        ok = ec == std::errc() && end == s.data() + s.size();
    } else if (is_integer(s) && s.front() != '-') {
        if (s.front() == '+') s.remove_prefix(1);
        // On overflow parse_decimal_u64 returns false, so a too-large number gets the same type
        // error.
        ok = parse_decimal_u64(s, value);
    }
    if (!ok) fail_type(expected);
    return value;
}

std::int64_t YamlSource::read_i64(std::string_view expected) const {
    if (kind() != Kind::number) fail_type(expected);
    std::string_view s = m_node.Scalar();
    // from_chars takes no leading plus sign, so it is removed first: "+7" reads as 7.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) fail_type(expected);
    return value;
}

double YamlSource::read_f64(std::string_view expected) const {
    if (kind() != Kind::number) fail_type(expected);
    std::string s = m_node.Scalar();
    std::string low = text::ascii_lower(s);
    // Covers ".inf", "+.inf" and "-.inf" in any of the accepted cases; only a leading minus makes
    // the result negative.
    if (low.ends_with(".inf")) return low.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    if (low == ".nan") return std::numeric_limits<double>::quiet_NaN();
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    // The plus sign was stripped for the same reason as in read_i64; a number that does not parse
    // to its end is a type error.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) fail_type(expected);
    return value;
}

}  // namespace velk::record
