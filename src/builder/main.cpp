// kvbuild: the setup builder's command line.
#include "archive/command.h"
#include "builder/build_command.h"
#include "builder/check_command.h"
#include "builder/decompile_command.h"
#include "builder/new_command.h"
#include "forms/command.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

// Prints the command summary; main sends it to stdout for a help request and to stderr, with exit
// status 2, when the command is missing or unknown.
void usage(std::ostream& out) {
    out << "usage: kvbuild COMMAND ARGS...\n"
           "commands:\n"
           "  new NAME                write a starter project into the new folder NAME\n"
           "  build PROJECT -o OUTDIR [--arch x86|x64] [--engine-dir DIR] [--strict]\n"
           "                          build a setup folder from a project; --arch picks the engine\n"
           "                          (default x86, the shipped 32-bit engine); the engines are found\n"
           "                          beside kvbuild unless --engine-dir or KV_ENGINE_DIR names them;\n"
           "                          --strict fails on warnings too\n"
           "  decompile SETUP.exe -o DIR\n"
           "                          write a project that builds the same setup\n"
           "  check FILE [--strict]   compile the payload of FILE (a payload or a setup executable)\n"
           "  7z a|x|l|t|d ARCHIVE [FILES...] [-p PASSWORD] [-mx N] [-o DIR]\n"
           "                          work with 7z archives\n"
           "  form t2b|b2t IN OUT     convert a form file between text and binary\n"
           "  --help                  this text\n"
           "  --version               the builder's version\n";
}

}  // namespace

int main(int argc, char** argv) {
    // With no command word there is nothing to dispatch; status 2 marks a usage error, as the
    // unknown-command path below does.
    if (argc < 2) {
        usage(std::cerr);
        return 2;
    }
    std::string command = argv[1];
    // Everything after the command word goes to the chosen command: for "kvbuild build p -o out"
    // that is {"p", "-o", "out"}.
    std::vector<std::string> args(argv + 2, argv + argc);
    // A help request counts as a successful run, so its text goes to stdout with status 0.
    if (command == "--help" || command == "-h" || command == "help") {
        usage(std::cout);
        return 0;
    }
    if (command == "--version") {
        std::cout << "kvbuild " << KV_VERSION << "\n";
        return 0;
    }
    if (command == "new") return kv::builder::run_new_command(args, std::cout, std::cerr);
    // Only build receives argv[0], the path kvbuild was started as.
    if (command == "build") return kv::builder::run_build_command(args, std::cout, std::cerr, argv[0]);
    if (command == "decompile") return kv::builder::run_decompile_command(args, std::cout, std::cerr);
    if (command == "check") return kv::builder::run_check_command(args, std::cout, std::cerr);
    if (command == "7z") return kv::archive::run_7z_command(args, std::cout, std::cerr);
    if (command == "form") return kv::forms::run_form_command(args, std::cout, std::cerr);
    // Any other word ends here with status 2, including a differently cased option such as
    // "--Help", since the comparisons above are exact.
    std::cerr << "kvbuild: unknown command '" << command << "'\n";
    usage(std::cerr);
    return 2;
}
