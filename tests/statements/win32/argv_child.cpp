// A child for the program tests: writes its arguments after the first, one per line, and the
// values of KV_A, KV_B and PATH (or "-" when unset) to the file its first argument names, as
// UTF-8; exits with the number of arguments. With "--sleep" it first waits five seconds, so
// that a start that does not wait finds it running.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

std::string variable(const wchar_t* name) {
    wchar_t value[4096];
    DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length ? utf8(value) : std::string("-");
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2) return -2;
    std::string text;
    for (int i = 2; i < count; ++i) {
        if (std::wstring(arguments[i]) == L"--sleep") Sleep(5000);
        text += utf8(arguments[i]) + "\n";
    }
    text += "KV_A=" + variable(L"KV_A") + "\nKV_B=" + variable(L"KV_B") + "\nPATH=" + (variable(L"PATH") == "-" ? "-" : "set") + "\n";
    HANDLE file = CreateFileW(arguments[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -3;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return count - 2;
}
