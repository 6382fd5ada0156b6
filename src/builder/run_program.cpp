/*
 * Runs an author's command line without a shell. split_command turns the text into arguments, and
 * run_program starts the first argument as the program, passes all of them, waits, and returns the
 * exit status. On Windows each argument is quoted so the C runtime's joined command line splits
 * back into the same strings, and _wspawnvp runs and waits. Elsewhere posix_spawnp runs the
 * program with the current environment and waitpid collects its status.
 */
#include "builder/run_program.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>

#include "base/text.h"
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace kv::builder {

// Quotes may sit inside an argument and join with its other text: a"b c"d gives "ab cd". Inside
// one kind of quote the other kind is plain text. There is no escape character, so a backslash
// stays as it is. An empty "" still yields an empty argument because it sets in_argument.
std::vector<std::string> split_command(std::string_view command) {
    std::vector<std::string> arguments;
    std::string current;
    bool in_argument = false;
    char quote = 0;
    for (char c : command) {
        if (quote) {
            if (c == quote) quote = 0;
            else current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            in_argument = true;
        } else if (c == ' ' || c == '\t') {
            if (in_argument) arguments.push_back(std::move(current));
            current.clear();
            in_argument = false;
        } else {
            current += c;
            in_argument = true;
        }
    }
    if (quote) throw std::invalid_argument("unclosed quote in '" + std::string(command) + "'");
    if (in_argument) arguments.push_back(std::move(current));
    return arguments;
}

#ifdef _WIN32
// The C runtime joins the arguments into one command line, so each is quoted for it.
int run_program(const std::vector<std::string>& arguments) {
    std::vector<std::wstring> wide;
    for (const std::string& a : arguments) {
        std::u16string text = from_utf8(a);
        std::wstring quoted = L"\"";
        // Backslashes are doubled only where they come before a quote or the closing quote: a\"b
        // becomes "a\\\"b", while a\b stays "a\b".
        size_t backslashes = 0;
        for (char16_t c : text) {
            if (c == u'\\') { ++backslashes; quoted += L'\\'; continue; }
            // Adds backslashes+1 more before the quote, which doubles the preceding run and
            // escapes the quote itself.
            if (c == u'"') quoted.append(backslashes + 1, L'\\');
            backslashes = 0;
            quoted += wchar_t(c);
        }
        // A trailing run is doubled so that it does not escape the closing quote.
        quoted.append(backslashes, L'\\');
        wide.push_back(quoted + L"\"");
    }
    std::vector<const wchar_t*> argv;
    for (const std::wstring& w : wide) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    // at(0) throws std::out_of_range for an empty argument list.
    std::u16string name = from_utf8(arguments.at(0));
    std::wstring program(name.begin(), name.end());
    intptr_t status = _wspawnvp(_P_WAIT, program.c_str(), argv.data());
    if (status == -1) throw std::runtime_error("cannot start '" + arguments[0] + "': " + std::strerror(errno));
    return int(status);
}
#else
int run_program(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp answers an error number itself rather than setting errno, hence
    // strerror(error).
    int error = posix_spawnp(&child, argv.at(0), nullptr, nullptr, argv.data(), environ);
    if (error != 0) throw std::runtime_error("cannot start '" + arguments[0] + "': " + std::strerror(error));
    int status = 0;
    // A wait interrupted by a signal is simply retried.
    while (waitpid(child, &status, 0) == -1)
        if (errno != EINTR) throw std::runtime_error("cannot wait for '" + arguments[0] + "': " + std::strerror(errno));
    // A child ended by a signal answers 128 plus the signal number, as shells report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

}  // namespace kv::builder
