/*
 * Turns system error codes into message text and turns folder paths into the form the W functions
 * take, using the inline wide and narrow16 copies.
 */
#include "base/win32/wide.h"

#include "base/numbers.h"

#include <windows.h>

namespace kv::win32 {

std::u16string system_message(unsigned long error) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the buffer, which is why &buffer is
    // passed cast and later freed with LocalFree. On failure the buffer stays null and the
    // fallback text is used.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text = buffer ? narrow16(std::wstring_view(buffer, length)) : std::u16string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
    return text.empty() ? u"system error " + to_text(static_cast<int64_t>(error)) : text;
}

std::wstring folder_path(std::u16string_view folder) {
    std::wstring path = wide(folder);
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

}  // namespace kv::win32
