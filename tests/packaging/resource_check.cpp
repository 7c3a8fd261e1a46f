// Reads the icon and the version information of Windows programs as Windows does (what Explorer
// shows and what the program's properties list), prints them, and fails unless they are this
// build's: the first icon group holding the six sizes, each a picture Windows makes an icon of,
// and the version strings of this version.
//   windows_resource_check PROGRAM.exe...
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Compared as a list with the group's entries, so their order and number count as well as the
// sizes.
constexpr int expected_sizes[] = {16, 24, 32, 48, 64, 256};

// Converts in two calls, the first measuring and the second filling: "é" is one UTF-16 unit but
// gives a length of 2. Empty text returns early because the conversion fails on a length of zero.
std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

// An icon group as stored in a program: a header, then one entry per picture naming its RT_ICON.
#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved, type, count;
};
// Packed to 2 bytes, an entry takes 14 bytes, as stored. With the default alignment it would take
// 16, and each entry after the first would be read from the wrong place.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Keeps the first name and stops the enumeration by returning FALSE. A numeric name becomes text
// such as "#1", a form FindResourceW accepts, so the caller handles both kinds alike.
BOOL CALLBACK first_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    auto* out = reinterpret_cast<std::wstring*>(found);
    *out = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name;
    return FALSE;
}

// The width of the icon Windows makes of the picture `id`, 0 if it makes none.
int icon_width(HMODULE module, WORD id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3) /* RT_ICON */);
    if (!found) return 0;
    auto* bits = static_cast<BYTE*>(LockResource(LoadResource(module, found)));
    // With a wanted size of 0 by 0 and no LR_DEFAULTSIZE, the icon keeps the picture's own size,
    // which is what is measured here.
    HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module, found), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    if (!icon) return 0;
    ICONINFO info{};
    BITMAP bitmap{};
    const bool read = GetIconInfo(icon, &info) && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    // GetIconInfo hands out copies of both bitmaps, which the caller has to delete apart from the
    // icon itself.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    // A picture that is not square counts as not made, so one width is enough for the caller.
    return read && bitmap.bmWidth == bitmap.bmHeight ? bitmap.bmWidth : 0;
}

// Explorer's icon: the program's first icon group. Prints its pictures' sizes; true when they are
// the expected ones, each made into an icon of its size.
bool check_icon(HMODULE module) {
    std::wstring name;
    // The result is not looked at: it is FALSE also when the callback stopped after a find. An
    // empty name means there was no group.
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, first_name, reinterpret_cast<LONG_PTR>(&name));
    HRSRC found = name.empty() ? nullptr : FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(14));
    if (!found) {
        std::printf("  no icon\n");
        return false;
    }
    // The pointer leads into the loaded module and needs no freeing, but the module has to stay
    // loaded until this function returns.
    const auto* header = static_cast<const GroupIconHeader*>(LockResource(LoadResource(module, found)));
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    std::vector<int> sizes;
    bool all_made = true;
    std::printf("  icon %s:", utf8(name).c_str());
    for (int i = 0; i < header->count; ++i) {
        // A byte cannot hold 256, so that size is stored as 0. The height is compared in its raw
        // form below, where 0 equals 0.
        const int size = entries[i].width == 0 ? 256 : entries[i].width;
        const int made = icon_width(module, entries[i].id);
        std::printf(" %d", size);
        if (made != size || entries[i].height != entries[i].width) {
            std::printf(" (made %d)", made);
            all_made = false;
        }
        // Added even when the icon was not made, so the list shows what the group declares and
        // all_made carries the failure.
        sizes.push_back(size);
    }
    std::printf(" px\n");
    return all_made && sizes == std::vector<int>(std::begin(expected_sizes), std::end(expected_sizes));
}

// Reads the file by its path, not through the loaded module, so it works after the module is
// freed. The values found below point into data and live as long as it does.
bool check_version(const std::wstring& path, const std::wstring& file_name) {
    std::vector<BYTE> data(GetFileVersionInfoSizeW(path.c_str(), nullptr));
    if (data.empty() || !GetFileVersionInfoW(path.c_str(), 0, DWORD(data.size()), data.data())) {
        std::printf("  no version information\n");
        return false;
    }
    bool ok = true;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 here and 0x00030000
        // below, with the fourth number 0.
        const DWORD expected_ms = MAKELONG(VELMORANE_VERSION_MINOR, VELMORANE_VERSION_MAJOR);
        const DWORD expected_ls = MAKELONG(0, VELMORANE_VERSION_PATCH);
        std::printf("  file version %u.%u.%u.%u\n", unsigned(HIWORD(fixed->dwFileVersionMS)),
                    unsigned(LOWORD(fixed->dwFileVersionMS)), unsigned(HIWORD(fixed->dwFileVersionLS)),
                    unsigned(LOWORD(fixed->dwFileVersionLS)));
        ok = fixed->dwFileVersionMS == expected_ms && fixed->dwFileVersionLS == expected_ls &&
             fixed->dwProductVersionMS == expected_ms && fixed->dwProductVersionLS == expected_ls;
    } else {
        ok = false;
    }
    // The strings of the program's first language (French, UTF-16: 040C04B0).
    WORD* translation = nullptr;
    // The length is in bytes: 4 make one pair of language and code page, and only the first pair
    // is used.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < 4) {
        std::printf("  no translation\n");
        return false;
    }
    wchar_t block[32];
    swprintf(block, 32, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    // The empty wide literal in front makes the joined literal wide, since the macro is a narrow
    // one.
    const std::wstring version = L"" VELMORANE_VERSION;
    const struct {
        const wchar_t* key;
        std::wstring expected;  // empty: any text
    } strings[] = {
        {L"ProductName", L"Configurateur Velmorane"},
        {L"FileDescription", {}},
        {L"CompanyName", L"Velmorane"},
        {L"LegalCopyright", {}},
        {L"FileVersion", version},
        {L"ProductVersion", version},
        {L"OriginalFilename", file_name},
    };
    for (const auto& s : strings) {
        wchar_t* value = nullptr;
        std::wstring text;
        if (VerQueryValueW(data.data(), (block + std::wstring(s.key)).c_str(), reinterpret_cast<void**>(&value),
                           &length) &&
            value && length > 0)
            text.assign(value, wcsnlen(value, length));
        // Letter case is ignored, so a renamed PROGRAM.EXE still matches its original name. A
        // string that is absent leaves the text empty and fails in both branches.
        const bool good = s.expected.empty()
                              ? !text.empty()
                              : CompareStringOrdinal(text.c_str(), -1, s.expected.c_str(), -1, TRUE) == CSTR_EQUAL;
        std::printf("  %s: %s%s\n", utf8(s.key).c_str(), utf8(text).c_str(), good ? "" : "  <- wrong");
        // No early return: the remaining strings are still printed after a wrong one.
        ok = ok && good;
    }
    return ok;
}

}  // namespace

int main() {
    SetConsoleOutputCP(CP_UTF8);
    int argc = 0;
    // Taken from the UTF-16 command line, because main's own arguments could lose characters
    // outside the system's code page.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fprintf(stderr, "usage: windows_resource_check PROGRAM.exe...\n");
        return 2;
    }
    bool all_good = true;
    for (int i = 1; i < argc; ++i) {
        const std::wstring path = argv[i];
        // Without a separator, find_last_of gives npos, and adding 1 wraps to 0: the whole path is
        // the name.
        const std::wstring file_name = path.substr(path.find_last_of(L"\\/") + 1);
        std::printf("%s\n", utf8(file_name).c_str());
        // Loaded as data, the program is mapped without running any of its code or loading the
        // libraries it imports.
        HMODULE module =
            LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (!module) {
            std::printf("  cannot be read (error %lu)\n", GetLastError());
            all_good = false;
            continue;
        }
        const bool icon = check_icon(module);
        FreeLibrary(module);
        // Both results are stored before being combined, so a wrong icon does not keep the version
        // from being printed.
        const bool version = check_version(path, file_name);
        all_good = all_good && icon && version;
    }
    LocalFree(argv);
    std::fflush(stdout);
    // 0 when each program passed, 1 when one failed or could not be read; 2 above is for a call
    // without programs.
    return all_good ? 0 : 1;
}
