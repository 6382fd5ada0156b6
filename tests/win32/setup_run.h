// What the Wine tests share to run setups as a user starts them: Windows paths into the build
// tree, the engine folder the builder takes, script text for the builder, and a started
// program's full exit code (Wine hands Linux only its low byte, so the codes are read here).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kv::testing {

namespace fs = std::filesystem;

// A path of the Linux side as Windows programs under Wine see it ("Z:\...").
inline fs::path windows_path(const char* unix_path) {
    std::string p = std::string("Z:") + unix_path;
    for (char& c : p)
        if (c == '/') c = '\\';
    return fs::path(p);
}

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The build's binaries folder (KV_BIN_DIR); the test fails when it is not set.
inline fs::path bin_folder() {
    const char* bin = std::getenv("KV_BIN_DIR");
    EXPECT_NE(bin, nullptr) << "KV_BIN_DIR is not set";
    return bin ? windows_path(bin) : fs::path();
}

// Copies the built x64 engine and its library to `folder`\x64, where the builder looks for
// them; answers `folder`.
inline fs::path copy_engine(const fs::path& folder) {
    fs::create_directories(folder / "x64");
    for (const char* file : {"korvane.exe", "qor.lib"}) fs::copy_file(bin_folder() / file, folder / "x64" / file);
    return folder;
}

// One statement as the builder reads it: the name, then one "slot: value" line per parameter.
inline std::string statement(const std::string& name, const std::vector<std::pair<std::string, std::string>>& parameters) {
    std::string text = name + "\n";
    for (const auto& [slot, value] : parameters) text += "    " + slot + ": " + value + "\n";
    return text;
}

// Starts a command line in `folder` (the current folder when empty); the process handle is null
// when it could not start.
inline PROCESS_INFORMATION start_program(std::wstring command, const fs::path& folder = {}) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.wstring().c_str(), &startup, &process))
        return {};
    return process;
}

// Waits for a started program and answers its full exit code: 9999 when it never started,
// 9998 when the code cannot be read (it still runs after `milliseconds`).
inline DWORD wait_for_exit(PROCESS_INFORMATION process, DWORD milliseconds = 120000) {
    if (!process.hProcess) return 9999;
    WaitForSingleObject(process.hProcess, milliseconds);
    DWORD code = 9998;
    GetExitCodeProcess(process.hProcess, &code);
    if (code == STILL_ACTIVE) code = 9998;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

inline DWORD run_program(std::wstring command, const fs::path& folder = {}, DWORD milliseconds = 120000) {
    return wait_for_exit(start_program(std::move(command), folder), milliseconds);
}

}  // namespace kv::testing
