// The engine run as a child process: a folder with setup.exe (the built engine with a script
// appended) and setup.res, started as a user would start a setup.
#pragma once

#include "archive/writer_operations.h"
#include "base/text.h"
#include "base/win32/wide.h"
#include "script/payload.h"
#include "script/script_fixture.h"
#include "win32/setup_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kv::testing {

namespace fs = std::filesystem;
using script::testing::ScriptFixture;

// Each test gets its own folder named after the test process id. Tests write setup.exe there with
// write_setup and start it with run. When trace_switch was passed, they read the engine's trace
// through trace_lines.
class EngineRun : public ::testing::Test {
protected:
    void SetUp() override {
        // KV_BIN_DIR must name the folder that holds the built engine and its library; without it
        // the test stops here.
        const char* bin = std::getenv("KV_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_engine = read_bytes(windows_path(bin) / "korvane.exe");
        ASSERT_FALSE(m_engine.empty());
        m_library = windows_path(bin) / "qor.lib";
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps the folders of test processes running side by side apart;
        // remove_all clears whatever an interrupted earlier run left.
        m_folder = fs::path(temp) / ("kv-engine-run-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "res");
        // The single file that every setup.res packs.
        std::ofstream(m_folder / "res" / "readme.txt") << "support file";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Writes setup.exe (the engine with the script appended) and, when asked, setup.res.
    void write_setup(const ScriptFixture* script, bool resource = true) { write_setup_to(m_folder, script, resource); }
    void write_setup_to(const fs::path& folder, const ScriptFixture* script, bool resource = true) {
        // A null script writes the bare engine with nothing appended. Without resource, neither
        // setup.res nor qor.lib is written here, but a setup.res left from an earlier call stays,
        // so callers remove it themselves.
        std::string image = m_engine;
        if (script) image += script::write_payload(script->payload());
        fs::create_directories(folder);
        std::ofstream(folder / "setup.exe", std::ios::binary) << image;
        if (resource) {
            // The archive always packs m_folder/res/readme.txt under the name readme.txt,
            // whichever folder the setup is written to.
            archive::create_archive((folder / "setup.res").u16string(), archive::collect_input((m_folder / "res" / "readme.txt").u16string(), u"readme.txt"),
                                    archive::WriteOptions{});
            // The engine reads its resource archive through the library beside it.
            fs::copy_file(m_library, folder / "qor.lib", fs::copy_options::overwrite_existing);
        }
    }

    DWORD run(std::wstring arguments) { return run_engine(m_folder / "setup.exe", arguments); }
    DWORD run_engine(const fs::path& engine, std::wstring arguments) {
        // The engine path is quoted so that a temporary folder with spaces stays one argument; the
        // child runs with m_folder as its working folder.
        return run_program(L"\"" + engine.wstring() + L"\" " + arguments, m_folder, 60000);
    }

    std::vector<std::u16string> trace_lines() {
        std::string bytes = read_bytes(m_folder / "trace.txt");
        // The trace is read as UTF-16, two bytes to a character; an odd last byte is dropped by
        // the halving.
        std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        std::vector<std::u16string> lines;
        for (auto& line : split(text, u'\n'))
            if (!line.empty()) lines.push_back(line.substr(0, line.size() - (line.ends_with(u'\r') ? 1 : 0)));
        return lines;
    }

    // The whole switch is quoted so that a path with spaces reaches the engine as one argument.
    std::wstring trace_switch() { return L"\"/l=" + (m_folder / "trace.txt").wstring() + L"\""; }

    std::string m_engine;
    fs::path m_folder;
    fs::path m_library;
};

}  // namespace kv::testing
