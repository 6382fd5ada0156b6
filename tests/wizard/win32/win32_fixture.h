// What the wizard's Windows tests share: a private folder with a "res" subfolder, forms written
// there as the builder ships them, controls found by their published form names, and pictures
// of the screen asked of screenshot_run.sh.
#pragma once

#include "base/text.h"
#include "forms/binary_writer.h"
#include "forms/text_reader.h"
#include "win32/setup_run.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kv::testing {

namespace fs = std::filesystem;

inline std::wstring window_text(HWND window) {
    wchar_t buffer[2048] = {};
    SendMessageW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

struct NameSearch {
    const wchar_t* name;
    HWND found = nullptr;
};

inline BOOL CALLBACK find_named_control(HWND window, LPARAM l) {
    auto* search = reinterpret_cast<NameSearch*>(l);
    auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(GetPropW(window, L"KorvaneFormName")));
    wchar_t name[256] = {};
    if (atom && GlobalGetAtomNameW(atom, name, 256) && lstrcmpiW(name, search->name) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A control of a page (at any depth) by its form name.
inline HWND find_control(HWND page, const wchar_t* name) {
    NameSearch search{name};
    EnumChildWindows(page, find_named_control, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A picture of the screen for people to look at. Windows programs under Wine cannot read the X
// screen, so the picture is asked of screenshot_run.sh through a request file in
// KV_SCREENSHOT_DIR, which it deletes once the picture is taken; without it none is taken.
inline void screenshot(const char* file) {
    const char* folder = std::getenv("KV_SCREENSHOT_DIR");
    if (!folder) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    fs::path request = windows_path(folder) / (std::string(file) + ".request");
    std::ofstream(request) << file;
    for (int attempt = 0; attempt < 200 && fs::exists(request); ++attempt) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(50);
    }
}

class Win32Folder : public ::testing::Test {
protected:
    void SetUp() override {
        // Pictures are read through WIC, as in the engine.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = fs::path(temp) / ("kv-wizard-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "res");
    }
    void TearDown() override {
        SetCurrentDirectoryW(fs::temp_directory_path().wstring().c_str());
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    const fs::path& folder() const { return m_folder; }

    // The form as the builder ships it: binary, converted from its text.
    static void write_form(const fs::path& path, std::string_view form_text) {
        auto form = forms::read_text_form(form_text);
        ASSERT_TRUE(form) << form.error();
        auto bytes = forms::write_binary_form(form.value());
        ASSERT_TRUE(bytes) << bytes.error();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }

private:
    fs::path m_folder;
};

}  // namespace kv::testing
