// The engine program: finds the script appended to itself and runs it.
#include "base/win32/wide.h"
#include "engine/startup.h"
#include "engine/win32/system_facts.h"
#include "engine/win32/windows_host.h"
#include "engine/win32/windows_platform.h"
#include "statements/string_statements.h"
#include "statements/win32/windows_strings.h"

#include <windows.h>
#include <objbase.h>

using kv::win32::narrow16;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t path[32768];
    DWORD length = GetModuleFileNameW(nullptr, path, 32768);

    kv::engine::TraceLog trace;
    kv::engine::win32::WindowsPlatform platform;
    kv::engine::win32::WindowsHost host(trace);
    kv::statements::win32::WindowsCaseMapping case_mapping;
    kv::statements::win32::WindowsPathSystem path_system;
    kv::script::StatementHandlers handlers;
    kv::statements::add_string_statements(handlers, {case_mapping, path_system});

    kv::engine::StartupInput input{narrow16(std::wstring_view(path, length)), narrow16(GetCommandLineW()),
                                   kv::engine::win32::read_system_facts()};
    int exit_code = kv::engine::run_engine(input, {platform, host, trace, handlers});
    ExitProcess(static_cast<UINT>(exit_code));
}
