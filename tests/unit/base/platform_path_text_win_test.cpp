// A path that is not valid UTF-16 as text: shown with U+FFFD where it breaks.
#include <gtest/gtest.h>

#include <string>

#include "base/platform.hpp"

namespace velk::platform {
namespace {

TEST(PathTextWin, LoneSurrogateShowsAsReplacement) {
    const std::wstring broken = {L'C', L':', L'\\', L'a', static_cast<wchar_t>(0xD800), L'b'};
    EXPECT_EQ(to_utf8_lossy(std::filesystem::path(broken)), "C:\\a\xEF\xBF\xBD" "b");
    EXPECT_EQ(to_utf8_lossy(std::filesystem::path(L"C:\\Program Files\\d\u00e9j\u00e0")),
              "C:\\Program Files\\d\xC3\xA9j\xC3\xA0");
    EXPECT_EQ(to_utf8_lossy(std::filesystem::path()), "");
}

TEST(PathTextWin, RunningProgramIsNamed) {
    EXPECT_EQ(current_executable().filename(), "windows_tests.exe");
}

}  // namespace
}  // namespace velk::platform
