#pragma once
// UTF-8 <-> UTF-16 for the Windows sources (included by *_win.cpp only).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>

namespace velk::win32 {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. length -1: up to the NUL.
inline std::string narrow(const wchar_t* text, int length = -1) {
    if (!text) return {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    if (length == -1 && !out.empty()) out.pop_back();
    return out;
}

// UTF-16 to UTF-8, or none when the text is not valid UTF-16.
inline std::optional<std::string> narrow_strict(const wchar_t* text, int length) {
    if (length == 0) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

inline std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), chars);
    return out;
}

}  // namespace velk::win32
