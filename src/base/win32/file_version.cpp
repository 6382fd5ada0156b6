/*
 * Reads a file's version resource and answers the four fixed-part numbers. The size query, the
 * block read and the root query must each succeed in turn; otherwise nothing is answered.
 */
#include "base/win32/file_version.h"

#include "base/win32/wide.h"

#include <windows.h>

#include <vector>

namespace kv::win32 {

std::optional<std::array<uint16_t, 4>> file_version(std::u16string_view path) {
    std::wstring name = wide(path);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, block.data())) return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The query "\\" names the root block, which holds VS_FIXEDFILEINFO; a shorter answer is
    // refused.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info || length < sizeof *info)
        return std::nullopt;
    // The high word of the MS field holds major and its low word minor; the LS field holds build
    // and revision.
    return std::array<uint16_t, 4>{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                   HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

}  // namespace kv::win32
