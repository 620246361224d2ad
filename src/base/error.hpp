#pragma once
// The one error type of velk. A layer adds context by rethrowing the caught
// error nested under a new message (see with_context), so a chain reads
// outermost first; main prints it as "Error: …" and "Caused by:".

#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace velk {

class Error : public std::runtime_error {
public:
    explicit Error(std::string message) : std::runtime_error(std::move(message)) {}
};

// An operating-system failure; its message is the system's own text.
class IoError : public Error {
public:
    explicit IoError(std::error_code code);
    const std::error_code& code() const noexcept { return m_code; }

private:
    std::error_code m_code;
};

// A variant of the program's own error whose payload is one text.
class TextVariantError : public Error {
public:
    // The variant name and the quoted, escaped text in parentheses.
    std::string debug() const;

protected:
    TextVariantError(const char* variant, std::string message, std::string text);
    const std::string& text() const noexcept { return m_text; }

private:
    const char* m_variant;
    std::string m_text;
};

class MissingCommand : public TextVariantError {
public:
    explicit MissingCommand(std::string command);
    const std::string& command() const noexcept { return text(); }
};

class CommandFailed : public Error {
public:
    CommandFailed(std::string command, int32_t code, std::string stderr_text);
    const std::string& command() const noexcept { return m_command; }
    int32_t code() const noexcept { return m_code; }
    const std::string& stderr_text() const noexcept { return m_stderr; }
    std::string debug() const;

private:
    std::string m_command;
    int32_t m_code;
    std::string m_stderr;
};

[[noreturn]] void throw_io(std::error_code code);
[[noreturn]] void throw_io(int errno_value);

// Rethrows the exception in flight nested under `message`. Call only inside a
// catch block. Library exceptions are translated first so that the chain
// shows the operating system's message rather than a decorated what().
[[noreturn]] void rethrow_with_context(std::string message);

// Runs f; any failure leaves it nested under `message`.
template <class F>
auto with_context(std::string message, F&& f) -> decltype(f()) {
    try {
        return std::forward<F>(f)();
    } catch (...) {
        rethrow_with_context(std::move(message));
    }
}

// The messages of an error chain, outermost first.
std::vector<std::string> error_chain(const std::exception& error);
std::vector<std::string> error_chain(std::exception_ptr error);

// The text main prints for a failed command (without the final newline).
std::string format_error_report(const std::exception& error);

}  // namespace velk
