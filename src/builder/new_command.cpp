/*
 * Creates a starter project by writing every built-in starter file into a new or empty folder. In
 * the project file it puts the folder's name as the title and a file-safe base name derived from
 * it, then prints how to build and run the result. Refusals and write failures go to err with
 * status 2.
 */
#include "builder/new_command.h"

#include "builder/file_io.h"
#include "builder/project.h"

#include <filesystem>
#include <ostream>

namespace kv::builder {

namespace fs = std::filesystem;

namespace {

// A base name that works as a file name everywhere: letters, digits, '-' and '_'.
std::string base_name_for(const std::string& title) {
    // Upper-case ASCII is folded to lower case and any other byte outside the plain set becomes
    // '-', so "My App!" gives "my-app-", and each byte of a non-ASCII letter gives its own '-'.
    std::string base;
    for (char c : title) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (c >= 'A' && c <= 'Z') base += char(c - 'A' + 'a');
        else base += plain ? c : '-';
    }
    return base.empty() ? "setup" : base;
}

// The example's own title and base name become the new project's.
std::string personalised(std::string_view path, std::string_view text, const std::string& title) {
    std::string out(text);
    if (path != k_project_file_name) return out;
    // Replaces the first match only and leaves the text unchanged when the example line is absent;
    // the newlines around each pattern keep a match to whole lines.
    auto replace_line = [&](std::string_view line, const std::string& with) {
        size_t at = out.find(line);
        if (at != std::string::npos) out.replace(at, line.size(), with);
    };
    replace_line("\ntitle = Hello\n", "\ntitle = " + title + "\n");
    replace_line("\nbase-name = hello\n", "\nbase-name = " + base_name_for(title) + "\n");
    return out;
}

// A path as a shell takes it back in one piece.
std::string quoted(const std::string& path) {
    return path.find_first_of(" \t&()") == std::string::npos ? path : "\"" + path + "\"";
}

}  // namespace

int run_new_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1 || args[0].empty() || args[0].starts_with("-")) {
        err << "usage: kvbuild new NAME\n";
        return 2;
    }
    fs::path folder = utf8_path(args[0]);
    std::error_code ignored;
    // A folder that exists but is empty is accepted, so a folder made beforehand can be filled.
    if (fs::exists(folder) && !fs::is_empty(folder, ignored)) {
        err << "kvbuild new: '" << args[0] << "' exists and is not empty; name a new folder\n";
        return 2;
    }
    std::string title = path_text(fs::absolute(folder).lexically_normal().filename());
    // A NAME of "." or "foo/" normalises to a path ending in a separator, whose filename is empty;
    // the title then comes from the parent, giving the current folder's name or "foo".
    if (title.empty() || title == "." || title == "..") title = path_text(fs::absolute(folder).lexically_normal().parent_path().filename());
    try {
        for (const StarterFile& file : starter_files()) {
            fs::path target = folder / utf8_path(std::string(file.path));
            fs::create_directories(target.parent_path());
            write_file(target, personalised(file.path, file.text, title));
        }
    } catch (const std::exception& e) {
        err << "kvbuild new: " << e.what() << "\n";
        return 2;
    }
    out << "kvbuild: wrote the starter project '" << title << "' into " << path_text(folder) << "\n"
        << "build it with: kvbuild build " << quoted(path_text(folder)) << " -o " << quoted(path_text(folder) + "-setup") << "\n"
        << "then run " << quoted(path_text(utf8_path(path_text(folder) + "-setup") / (base_name_for(title) + ".exe")))
        << " on Windows (/s installs silently, /lv=FILE writes a verbose trace);\n"
        << "the installed programs list removes what it installed\n";
    return 0;
}

}  // namespace kv::builder
