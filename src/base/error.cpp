/*
 * Builds velk's error types and the helpers that chain and print them. rethrow_with_context turns
 * the exception in flight into a velk error where it can, then nests it under a new message.
 * error_chain walks that nesting back, outermost first. format_error_report lays the chain out as
 * "Error:" followed by a "Caused by:" section.
 */
#include "base/error.hpp"

#include <fmt/format.h>

#include <cerrno>

namespace velk {
namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Translates the exception in flight into a velk error when it carries an OS
// error, so the user sees "No such file or directory" rather than the
// library's "filesystem error: …" decoration.
[[noreturn]] void rethrow_translated() {
    // Only the types caught below are translated. An exception that does not derive from
    // std::exception leaves this try unchanged, and bad_alloc is rethrown as is.
    try {
        throw;
    } catch (const Error&) {
        throw;
    } catch (const std::system_error& e) {
        // std::filesystem::filesystem_error derives from system_error, so it lands here too and
        // keeps only its code's message.
        throw IoError(e.code());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
}

// A nested exception that does not derive from std::exception is recorded as "unknown error" and
// ends the walk.
void collect(const std::exception& e, std::vector<std::string>& out) {
    out.emplace_back(e.what());
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        collect(inner, out);
    } catch (...) {
        out.emplace_back("unknown error");
    }
}

// Copies text into out and puts indent after each newline, so "a\nb" with a four-blank indent
// becomes "a\n    b".
void append_indented(std::string& out, const std::string& text, const std::string& indent) {
    size_t start = 0;
    bool first = true;
    while (true) {
        size_t nl = text.find('\n', start);
        if (!first) out += "\n" + indent;
        out.append(text, start, nl == std::string::npos ? std::string::npos : nl - start);
        if (nl == std::string::npos) break;
        start = nl + 1;
        first = false;
    }
}

}  // namespace

IoError::IoError(std::error_code code) : Error(code.message()), m_code(code) {}

TextVariantError::TextVariantError(const char* variant, std::string message, std::string text)
    : Error(std::move(message)), m_variant(variant), m_text(std::move(text)) {}

std::string TextVariantError::debug() const { return fmt::format("{}({})", m_variant, quoted(m_text)); }

MissingCommand::MissingCommand(std::string command)
    : TextVariantError("MissingCommand", fmt::format("required command `{}` was not found in PATH", command),
                       command) {}

CommandFailed::CommandFailed(std::string command, int32_t code, std::string stderr_text)
    : Error(fmt::format("command `{}` failed with exit code {}: {}", command, code, stderr_text)),
      m_command(std::move(command)),
      m_code(code),
      m_stderr(std::move(stderr_text)) {}

std::string CommandFailed::debug() const {
    return fmt::format("CommandFailed {{ command: {}, code: {}, stderr: {} }}", quoted(m_command), m_code,
                       quoted(m_stderr));
}

void throw_io(std::error_code code) { throw IoError(code); }

void throw_io(int errno_value) { throw IoError(std::error_code(errno_value, std::generic_category())); }

void rethrow_with_context(std::string message) {
    try {
        rethrow_translated();
    } catch (...) {
        // throw_with_nested captures the translated exception now being handled, so the new Error
        // wraps it.
        std::throw_with_nested(Error(std::move(message)));
    }
}

std::vector<std::string> error_chain(const std::exception& error) {
    std::vector<std::string> out;
    collect(error, out);
    return out;
}

std::vector<std::string> error_chain(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return error_chain(e);
    } catch (...) {
        return {"unknown error"};
    }
}

std::string format_error_report(const std::exception& error) {
    auto chain = error_chain(error);
    std::string out = "Error: ";
    // The chain is never empty, because collect always records the outer message first.
    append_indented(out, chain.front(), "");
    if (chain.size() == 2) {
        out += "\n\nCaused by:\n    ";
        append_indented(out, chain[1], "    ");
    } else if (chain.size() > 2) {
        out += "\n\nCaused by:";
        for (size_t i = 1; i < chain.size(); ++i) {
            // Each cause gets a right-aligned index such as "    0: ", which is seven characters
            // wide; the seven-blank indent of its further lines lines up with it.
            out += fmt::format("\n{:>5}: ", i - 1);
            append_indented(out, chain[i], "       ");
        }
    }
    return out;
}

}  // namespace velk
