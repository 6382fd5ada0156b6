// Times program starts from the Windows side: CreateProcessW to the end of the process, so that
// the Linux-side start of Wine's loader (one per wine64 call) is not part of the figure.
// Usage: start_timer ROUNDS PROGRAM [ARGUMENTS...]  prints the median and the fastest round in ms.
//        start_timer --noop                          a bare Win32 program that ends at once.
//        start_timer --window                        one that makes and destroys a window first: the
//                                                    floor of any program with a user interface.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    for (wchar_t c : argument) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

double milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--noop") return 0;
    if (argc == 2 && std::wstring(argv[1]) == L"--window") {
        HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        if (window) DestroyWindow(window);
        return window ? 0 : 1;
    }
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: start_timer ROUNDS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    int rounds = std::max(1, _wtoi(argv[1]));
    std::wstring command = quoted(argv[2]);
    for (int i = 3; i < argc; ++i) command += L" " + quoted(argv[i]);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        std::vector<wchar_t> line(command.begin(), command.end());
        line.push_back(0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        LARGE_INTEGER from, to;
        QueryPerformanceCounter(&from);
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            std::fwprintf(stderr, L"cannot start %ls: error %lu\n", argv[2], GetLastError());
            return 1;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        QueryPerformanceCounter(&to);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        times.push_back(milliseconds(from, to));
    }
    std::sort(times.begin(), times.end());
    std::wprintf(L"%.1f %.1f\n", times[times.size() / 2], times.front());
    return 0;
}
