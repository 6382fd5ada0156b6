// The floor of the install benchmark: copies a folder tree with plain Win32 calls, one
// CopyFileW per file, nothing journaled, no progress. Usage: copy_tree SOURCE TARGET
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool copy_tree(const std::wstring& source, const std::wstring& target) {
    if (!CreateDirectoryW(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((source + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring from = source + L"\\" + name, to = target + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ok = copy_tree(from, to) && ok;
        else if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
            std::fwprintf(stderr, L"cannot copy %ls: error %lu\n", from.c_str(), GetLastError());
            ok = false;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fwprintf(stderr, L"usage: copy_tree SOURCE TARGET\n");
        return 2;
    }
    return copy_tree(argv[1], argv[2]) ? 0 : 1;
}
