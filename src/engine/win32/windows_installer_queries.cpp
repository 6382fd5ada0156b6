/*
 * Answers questions about installed products by calling msi.dll functions looked up at run time.
 * bind loads the library and both entry points once, on the first query, and every later call
 * reuses that result. A missing library or function therefore makes product_installed report false
 * and package_code report nothing for the rest of the object's life. The library stays loaded
 * until the object is destroyed.
 */
#include "engine/win32/windows_installer_queries.h"

#include "base/text.h"
#include "base/win32/wide.h"

#include <msi.h>

#include <iterator>
#include <stdexcept>
#include <string>

namespace kv::engine::win32 {

namespace {

using QueryProductState = decltype(&MsiQueryProductStateW);
using GetProductInfo = decltype(&MsiGetProductInfoW);

}  // namespace

WindowsInstallerQueries::~WindowsInstallerQueries() {
    // m_msi is null when loading failed or when no query was ever made.
    if (m_msi) FreeLibrary(m_msi);
}

bool WindowsInstallerQueries::bind() {
    if (!m_bound) {
        // Set before loading, so a failed load is never tried again.
        m_bound = true;
        m_msi = LoadLibraryW(L"msi.dll");
        if (m_msi) {
            m_query_state = GetProcAddress(m_msi, "MsiQueryProductStateW");
            m_product_info = GetProcAddress(m_msi, "MsiGetProductInfoW");
        }
    }
    // Both entry points are required; if either is missing, every query answers as if nothing were
    // installed.
    return m_query_state && m_product_info;
}

bool WindowsInstallerQueries::product_installed(std::u16string_view product_code) {
    if (!bind()) return false;
    // Casting through void* turns the FARPROC into the function type declared for it.
    auto query = reinterpret_cast<QueryProductState>(reinterpret_cast<void*>(m_query_state));
    INSTALLSTATE state = query(kv::win32::wide(product_code).c_str());
    switch (state) {
    case INSTALLSTATE_DEFAULT:
        return true;
    case INSTALLSTATE_UNKNOWN:     // not known to Windows Installer
    case INSTALLSTATE_ABSENT:      // installed for another user only
    case INSTALLSTATE_ADVERTISED:  // offered, not installed
        return false;
    default:
        // A damaged registration or a refused question is not "not installed": taking it for
        // that would start a first installation over an installed product.
        throw std::runtime_error("Windows Installer cannot tell whether product " + to_utf8(product_code) +
                                 " is installed (state " + std::to_string(int(state)) + ")");
    }
}

std::optional<std::u16string> WindowsInstallerQueries::package_code(std::u16string_view product_code) {
    if (!bind()) return std::nullopt;
    auto info = reinterpret_cast<GetProductInfo>(reinterpret_cast<void*>(m_product_info));
    std::wstring code = kv::win32::wide(product_code);
    wchar_t buffer[64] = {};
    DWORD length = DWORD(std::size(buffer));
    // length goes in as the buffer's capacity in characters and comes back as the number of
    // characters copied. Any failure, including an unknown product or a value too long for the
    // buffer, gives nothing.
    if (info(code.c_str(), L"PackageCode", buffer, &length) != ERROR_SUCCESS) return std::nullopt;
    return kv::win32::narrow16(std::wstring_view(buffer, length));
}

}  // namespace kv::engine::win32
