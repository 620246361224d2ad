// The Windows side of the file helpers, run under Wine by
// scripts/test_windows.sh: replacing a file another program holds or that is
// read-only, the access list of what velk keeps private, and reading only
// regular files. Wine keeps no protected flag on an access list and lets a
// read-only file be replaced, so those two show only on Windows itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "utils/fs_native_win_detail.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <numeric>
#include <set>
#include <thread>
#include <tuple>

#include "base/error.hpp"
#include "support/error_chain.hpp"
#include "utils/fs.hpp"
#include "utils/fs_native.hpp"

namespace velk::fs {
namespace {

namespace stdfs = std::filesystem;
using ::testing::AnyOf;
using ::testing::ElementsAre;

// A fresh temporary folder named after a steady-clock count, removed together with its contents
// when the test ends.
struct Scratch {
    stdfs::path dir = stdfs::temp_directory_path() /
                      ("velk-fs-win-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    Scratch() { stdfs::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        // The error_code overloads keep a missing folder or a failed delete from throwing out of a
        // destructor.
        for (const auto& entry : stdfs::recursive_directory_iterator(dir, ec)) {
            // Attributes are reset to normal first so that files a test made read-only can be
            // removed.
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        stdfs::remove_all(dir, ec);
    }
};

void write_plain(const stdfs::path& path, const std::string& text) {
    // Binary mode keeps newline translation from changing the bytes compared later.
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_plain(const stdfs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

size_t entries_in(const stdfs::path& dir) {
    // Counts direct entries only, to show that no temporary file is left beside the target.
    return static_cast<size_t>(std::distance(stdfs::directory_iterator(dir), {}));
}

// Opens the file as editors and scanners do: reading and writing shared,
// deleting (and so replacing) not.
HANDLE hold(const stdfs::path& path) {
    // Without FILE_SHARE_DELETE, renaming onto this path fails with access denied or a sharing
    // violation until the handle is closed. On failure the call returns INVALID_HANDLE_VALUE.
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Formats a Win32 code the way system_category does, so it can be compared with the text in
// write_file's error chain.
std::string win32_message(DWORD error) { return std::error_code(static_cast<int>(error), std::system_category()).message(); }

TEST(ReplaceDecision, OnlyAHolderOrALockIsWaitedFor) {
    // Sharing, access and lock violations are retried. Missing paths, a full disk, bad names and
    // the other errors listed fail at once.
    const std::vector<std::pair<DWORD, bool>> cases = {
        {ERROR_SHARING_VIOLATION, true},  {ERROR_ACCESS_DENIED, true},    {ERROR_LOCK_VIOLATION, true},
        {ERROR_FILE_NOT_FOUND, false},    {ERROR_PATH_NOT_FOUND, false},  {ERROR_ALREADY_EXISTS, false},
        {ERROR_NOT_SAME_DEVICE, false},   {ERROR_DISK_FULL, false},       {ERROR_INVALID_NAME, false},
        {ERROR_WRITE_PROTECT, false},     {ERROR_DIR_NOT_EMPTY, false},   {ERROR_FILENAME_EXCED_RANGE, false},
    };
    for (const auto& [error, retried] : cases) EXPECT_EQ(native::detail::retries_replace(error), retried) << error;
    const auto& pauses = native::detail::k_replace_pauses;
    // The pauses add up to 2000 ms, the longest time a holder is waited for before giving up.
    EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), DWORD{0}), 2000u) << "about two seconds in all";
    EXPECT_LE(pauses.front(), 20u) << "a holder that lets go at once is not waited for long";
}

TEST(ReplaceDecision, ErrorsAsTheCLibraryNamesThem) {
    // Both "exists" codes map to EEXIST, and a sharing violation counts as EACCES like access
    // denied.
    const std::vector<std::pair<DWORD, int>> cases = {
        {ERROR_FILE_EXISTS, EEXIST},      {ERROR_ALREADY_EXISTS, EEXIST}, {ERROR_FILE_NOT_FOUND, ENOENT},
        {ERROR_PATH_NOT_FOUND, ENOENT},   {ERROR_ACCESS_DENIED, EACCES},  {ERROR_SHARING_VIOLATION, EACCES},
        {ERROR_DISK_FULL, ENOSPC},        {ERROR_NOT_SAME_DEVICE, EXDEV}, {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
        {ERROR_INVALID_PARAMETER, EINVAL},
    };
    for (const auto& [error, expected] : cases) EXPECT_EQ(native::detail::errno_of(error), expected) << error;
}

TEST(FinalPath, TheOrdinaryFormWhereItFits) {
    const std::wstring long_name(300, L'a');
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"\\\\?\\C:\\Users\\me\\batmode.yaml", L"C:\\Users\\me\\batmode.yaml"},
        {L"\\\\?\\UNC\\server\\share\\velk\\a.json", L"\\\\server\\share\\velk\\a.json"},
        {L"\\\\?\\Volume{0000-1111}\\velk\\a.json", L"\\\\?\\Volume{0000-1111}\\velk\\a.json"},
        {L"\\\\?\\C:\\" + long_name, L"\\\\?\\C:\\" + long_name},
        {L"C:\\plain", L"C:\\plain"},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(native::detail::ordinary_path(given), expected);
}

TEST(ReplaceOnWindows, AHolderThatLetsGoIsWaitedFor) {
    Scratch scratch;
    const stdfs::path file = scratch.dir / "batmode.yaml";
    write_plain(file, "old");
    std::promise<void> held;
    // The holder keeps the file open for 500 ms and then closes it, so write_file must wait
    // through its pauses and then succeed.
    std::thread holder([&] {
        HANDLE handle = hold(file);
        held.set_value();
        Sleep(500);
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    });
    // The promise is set only after hold returns, so write_file always starts while the handle is
    // open.
    held.get_future().wait();
    // chain_text returns "(no error)" when the call throws nothing.
    EXPECT_EQ(test::chain_text([&] { write_file(file, "new"); }), "(no error)");
    holder.join();
    EXPECT_EQ(read_plain(file), "new");
    EXPECT_EQ(entries_in(scratch.dir), 1u) << "no temporary file is left";
}

TEST(ReplaceOnWindows, AHolderThatStaysFailsWithTheSystemsOwnError) {
    Scratch scratch;
    const stdfs::path file = scratch.dir / "batmode.yaml";
    write_plain(file, "old");
    HANDLE handle = hold(file);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The handle stays open through every retry, so write_file fails; the handle is closed only
    // afterwards.
    const auto chain = test::chain_of([&] { write_file(file, "new"); });
    CloseHandle(handle);
    // Either code is accepted, and the chain must hold only the system's own message, with no
    // wrapping text.
    EXPECT_THAT(chain, AnyOf(ElementsAre(win32_message(ERROR_ACCESS_DENIED)),
                             ElementsAre(win32_message(ERROR_SHARING_VIOLATION))));
    // The old content survives the failed replace.
    EXPECT_EQ(read_plain(file), "old");
    EXPECT_EQ(entries_in(scratch.dir), 1u) << "no temporary file is left";
}

TEST(ReplaceOnWindows, AReadOnlyFileIsReplacedAndStaysReadOnly) {
    Scratch scratch;
    const stdfs::path file = scratch.dir / "config.yaml";
    write_plain(file, "old");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    // The replace succeeds even though the target is read-only.
    write_file(file, "new");
    EXPECT_EQ(read_plain(file), "new");
    // The new file carries the read-only attribute again.
    EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(entries_in(scratch.dir), 1u);

    // A staged folder moves into place the same way.
    stdfs::create_directories(scratch.dir / "staging");
    write_plain(scratch.dir / "staging" / "machine.json", "{}");
    // rename_replacing moves a whole folder, with its files, to the new name.
    rename_replacing(scratch.dir / "staging", scratch.dir / "placed");
    EXPECT_EQ(read_plain(scratch.dir / "placed" / "machine.json"), "{}");
}

struct Ace {
    std::string sid;
    ACCESS_MASK mask;
    // Ordering by SID and then by mask lets a std::set compare two lists whatever the order of
    // their entries.
    bool operator<(const Ace& other) const { return std::tie(sid, mask) < std::tie(other.sid, other.mask); }
    bool operator==(const Ace& other) const { return sid == other.sid && mask == other.mask; }
};

struct AccessList {
    std::set<Ace> aces;
    // Set when the DACL does not take inherited entries from the folder above.
    bool is_protected = false;
};

AccessList access_list_of(const stdfs::path& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    AccessList out;
    // On failure the test is marked failed, but an empty list is returned so the caller can keep
    // checking.
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot read the access list of " << path;
        return out;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    out.is_protected = control & SE_DACL_PROTECTED;
    // A null DACL yields no entries, because dacl is checked before AceCount is read.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // Every entry is expected to be an allow entry; the cast above reads it as one in any
        // case.
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        wchar_t* sid = nullptr;
        // SidStart is the first field of the SID stored inline in the entry, so its address is the
        // address of the SID itself.
        ConvertSidToStringSidW(reinterpret_cast<PSID>(&allowed->SidStart), &sid);
        char narrow[256] = {};
        // The string SID is narrowed to UTF-8 so it can be compared with the result of
        // current_user_sid.
        WideCharToMultiByte(CP_UTF8, 0, sid, -1, narrow, sizeof narrow, nullptr, nullptr);
        LocalFree(sid);
        out.aces.insert({narrow, allowed->Mask});
    }
    LocalFree(descriptor);
    return out;
}

std::string current_user_sid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    char buffer[256];
    DWORD size = 0;
    // TokenUser data is read into a 256-byte stack buffer, and the SID pointer inside that data is
    // used directly below.
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
    char narrow[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, sid, -1, narrow, sizeof narrow, nullptr, nullptr);
    LocalFree(sid);
    return narrow;
}

// Wine's ntdll exports wine_get_version, and Windows's ntdll does not.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// What velk keeps private is open to the user and the system alone, in a
// list that inherits nothing from the folder above (Wine keeps no such
// flag); what exists keeps its own list.
void expect_private(const stdfs::path& path) {
    const AccessList list = access_list_of(path);
    // Exactly two entries are allowed, the current user and S-1-5-18, each with FILE_ALL_ACCESS;
    // any extra entry makes the comparison fail.
    EXPECT_EQ(list.aces, (std::set<Ace>{{current_user_sid(), FILE_ALL_ACCESS}, {"S-1-5-18", FILE_ALL_ACCESS}}))
        << path;
    if (!under_wine()) {
        EXPECT_TRUE(list.is_protected) << path;
    }
}

TEST(PrivateFilesOnWindows, NewFilesAndFoldersAreTheUsersAloneExistingOnesKeepTheirs) {
    Scratch scratch;
    // Both folder levels are created, and each of them, parent included, must come out private.
    ensure_private_dir(scratch.dir / "vault" / "history");
    expect_private(scratch.dir / "vault");
    expect_private(scratch.dir / "vault" / "history");

    write_file(scratch.dir / "vault" / "env.json", "{}");
    expect_private(scratch.dir / "vault" / "env.json");
    // write_new_file returns the path it wrote, which is checked directly.
    expect_private(write_new_file(scratch.dir / "vault" / "a.bak", "one"));

    // Appends land at the end; a file that exists is not made over.
    std::FILE* record = native::open_append_private(scratch.dir / "vault" / "watch.log");
    ASSERT_NE(record, nullptr);
    std::fputs("one\n", record);
    std::fclose(record);
    // The second open must find the existing file and append to it rather than truncate it, giving
    // "one\ntwo\n".
    record = native::open_append_private(scratch.dir / "vault" / "watch.log");
    ASSERT_NE(record, nullptr);
    std::fputs("two\n", record);
    std::fclose(record);
    EXPECT_EQ(read_plain(scratch.dir / "vault" / "watch.log"), "one\ntwo\n");
    expect_private(scratch.dir / "vault" / "watch.log");

    errno = 0;
    // create_new_private refuses an existing file, returning null with errno set to EEXIST, and
    // leaves the file's content as it was.
    EXPECT_EQ(native::create_new_private(scratch.dir / "vault" / "env.json"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(scratch.dir / "vault" / "env.json"), "{}");

    // A file made the ordinary way keeps its list when it is replaced.
    write_plain(scratch.dir / "settings.json", "old");
    // The list of a file made with an ordinary stream is recorded first, because write_file must
    // carry it over rather than make the file private.
    const AccessList ordinary = access_list_of(scratch.dir / "settings.json");
    write_file(scratch.dir / "settings.json", "new");
    EXPECT_EQ(read_plain(scratch.dir / "settings.json"), "new");
    EXPECT_EQ(access_list_of(scratch.dir / "settings.json").aces, ordinary.aces);
}

TEST(RegularFilesOnWindows, ADeviceIsNotReadAndAFolderFailsAsBefore) {
    Scratch scratch;
    // NUL is a device, so read_file refuses it with its own message rather than reading from it.
    EXPECT_EQ(test::chain_text([] { read_file("NUL"); }), "NUL is not a regular file");
    // A folder fails with the generic EACCES message rather than the message about regular files.
    EXPECT_EQ(test::chain_text([&] { read_file(scratch.dir); }), std::generic_category().message(EACCES));
    write_plain(scratch.dir / "plugin.toml", "name = \"x\"\n");
    EXPECT_EQ(read_file(scratch.dir / "plugin.toml"), "name = \"x\"\n");
}

}  // namespace
}  // namespace velk::fs
