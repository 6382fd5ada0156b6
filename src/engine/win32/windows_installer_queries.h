// Windows Installer's answers about installed products, from msi.dll bound by name when first
// asked (a system without it has no products installed through it).
#pragma once

#include "engine/cache/cache_system.h"

#include <windows.h>

namespace kv::engine::win32 {

class WindowsInstallerQueries : public InstallerQueries {
public:
    WindowsInstallerQueries() = default;
    ~WindowsInstallerQueries() override;
    WindowsInstallerQueries(const WindowsInstallerQueries&) = delete;
    WindowsInstallerQueries& operator=(const WindowsInstallerQueries&) = delete;

    // MsiQueryProductStateW answers "installed for this user or the machine" (INSTALLSTATE_DEFAULT);
    // a state that is no answer (a damaged registration, a refused question) raises.
    bool product_installed(std::u16string_view product_code) override;
    std::optional<std::u16string> package_code(std::u16string_view product_code) override;

private:
    bool bind();

    HMODULE m_msi = nullptr;
    bool m_bound = false;
    FARPROC m_query_state = nullptr;
    FARPROC m_product_info = nullptr;
};

}  // namespace kv::engine::win32
