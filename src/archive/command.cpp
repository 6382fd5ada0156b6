/*
 * Parses a 7z-style command line into a Command, runs the matching archive operation and maps
 * failures to exit codes. std::invalid_argument from parsing or running means a bad command line
 * (7); ArchiveError, bad_alloc and other exceptions mean a failed operation (2); warnings while
 * adding files give 1 after the archive is written. Each failure prints one line to err.
 */
#include "archive/command.h"

#include <optional>

#include "archive/archive_error.h"
#include "archive/operations.h"
#include "archive/writer_operations.h"
#include "base/files.h"
#include "base/text.h"

namespace kv::archive {
namespace {

constexpr int k_exit_warning = 1;
constexpr int k_exit_failed = 2;
constexpr int k_exit_usage = 7;

struct Command {
    char verb = 0;
    std::u16string archive;
    std::vector<std::string> files;
    std::optional<std::u16string> password;
    // Level 5 and the current folder apply unless -mx or -o say otherwise.
    int level = 5;
    std::u16string output = u".";
};

// Reads switches in both spellings: "-pSECRET" and "-p SECRET".
Command parse(const std::vector<std::string>& args) {
    // A verb and an archive name are the least a command needs.
    if (args.size() < 2) throw std::invalid_argument("usage: 7z a|x|l|t|d ARCHIVE [FILES...] [-p PASSWORD] [-mx N] [-o DIR]");
    Command c;
    // The verb must be exactly one of a, x, l, t or d.
    if (args[0].size() != 1 || std::string("axltd").find(args[0][0]) == std::string::npos)
        throw std::invalid_argument("unknown command '" + args[0] + "' (use a, x, l, t or d)");
    c.verb = args[0][0];
    bool switches = true;
    std::optional<std::string> archive;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the switch value from the same argument, after an optional '=', or else from the
        // next argument, which is then skipped: '-mx=9', '-mx9' and '-mx 9' all give "9".
        auto value = [&](size_t prefix) -> std::string {
            if (a.size() > prefix) return a.substr(a[prefix] == '=' ? prefix + 1 : prefix);
            if (i + 1 >= args.size()) throw std::invalid_argument("switch " + a + " needs a value");
            return args[++i];
        };
        // After '--' every argument is a name, even one starting with '-'.
        if (switches && a == "--") {
            switches = false;
        } else if (switches && a.starts_with("-p")) {
            c.password = from_utf8(value(2));
        } else if (switches && a.starts_with("-mx")) {
            std::string v = value(3);
            if (v.size() != 1 || v[0] < '0' || v[0] > '9') throw std::invalid_argument("-mx needs a level from 0 to 9");
            c.level = v[0] - '0';
        } else if (switches && a.starts_with("-o")) {
            c.output = from_utf8(value(2));
        } else if (switches && a == "-y") {
            // Existing files are replaced anyway: there is nobody to ask.
        } else if (switches && a.size() > 1 && a[0] == '-') {
            throw std::invalid_argument("unknown switch '" + a + "'");
        } else if (!archive) {
            archive = a;
        } else {
            c.files.push_back(a);
        }
    }
    if (!archive) throw std::invalid_argument("no archive named");
    c.archive = from_utf8(*archive);
    return c;
}

PasswordProvider provider(const Command& c) {
    // Captures a copy of the password; without -p it yields no password.
    return [p = c.password] { return p; };
}

void list(const Command& c, std::ostream& out) {
    Database db = list_archive(c.archive, provider(c));
    uint64_t total = 0;
    size_t files = 0, folders = 0;
    for (const Entry& e : db.entries) {
        // Prints one line per entry: D or F, the size, a tab and the name.
        out << (e.is_directory ? "D " : "F ") << e.size << '\t' << to_utf8(e.name) << '\n';
        (e.is_directory ? folders : files) += 1;
        total += e.size;
    }
    out << files << " files, " << folders << " folders, " << total << " bytes\n";
}

std::vector<std::u16string> names(const std::vector<std::string>& files) {
    std::vector<std::u16string> result;
    for (auto& f : files) result.push_back(from_utf8(f));
    return result;
}

int run(const Command& c, std::ostream& out, std::ostream& err) {
    switch (c.verb) {
    case 'l': list(c, out); break;
    case 't':
        test_archive(c.archive, provider(c));
        out << "Everything is Ok\n";
        break;
    case 'x': {
        ExtractOptions options;
        options.destination = c.output;
        options.only = names(c.files);
        options.password = provider(c);
        extract_archive(c.archive, options);
        out << "Everything is Ok\n";
        break;
    }
    case 'a': {
        std::vector<std::u16string> inputs = names(c.files);
        // Adding needs at least one input, reported as a usage error.
        if (inputs.empty()) throw std::invalid_argument("nothing to add");
        WriteOptions options;
        options.level = c.level;
        options.password = c.password;
        size_t warnings = 0;
        // Each warning from collecting inputs is printed and counted, but it does not stop the
        // archive from being written.
        auto items = collect_inputs(inputs, [&](const std::string& warning) {
            err << "7z: WARNING: " << warning << '\n';
            ++warnings;
        });
        add_to_archive(c.archive, items, options);
        if (warnings != 0) {
            out << "Archive written with " << warnings << " warning(s)\n";
            return k_exit_warning;
        }
        out << "Everything is Ok\n";
        break;
    }
    case 'd': {
        if (c.files.empty()) throw std::invalid_argument("nothing to delete");
        WriteOptions options;
        options.level = c.level;
        options.password = c.password;
        delete_from_archive(c.archive, names(c.files), options);
        out << "Everything is Ok\n";
        break;
    }
    }
    return 0;
}

}  // namespace

int run_7z_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Command command;
    try {
        command = parse(args);
    } catch (const std::invalid_argument& e) {
        err << "7z: " << e.what() << '\n';
        return k_exit_usage;
    }
    try {
        return run(command, out, err);
    } catch (const std::invalid_argument& e) {
        err << "7z: " << e.what() << '\n';
        return k_exit_usage;
    } catch (const ArchiveError& e) {
        err << "7z: " << path_text(command.archive) << ": " << e.what() << '\n';
        return k_exit_failed;
    } catch (const std::bad_alloc&) {
        err << "7z: out of memory\n";
        return k_exit_failed;
    } catch (const std::exception& e) {
        err << "7z: " << e.what() << '\n';
        return k_exit_failed;
    }
}

}  // namespace kv::archive
