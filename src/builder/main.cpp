// kvbuild: the setup builder's command line.
#include "archive/command.h"
#include "builder/build_command.h"
#include "builder/check_command.h"
#include "builder/decompile_command.h"
#include "forms/command.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

int usage() {
    std::cerr << "usage: kvbuild COMMAND ARGS...\n"
                 "commands:\n"
                 "  build PROJECT -o OUTDIR [--arch x64|x86] [--engine-dir DIR]\n"
                 "                          build a setup folder from a project\n"
                 "  decompile SETUP.exe -o DIR\n"
                 "                          write a project that builds the same setup\n"
                 "  check FILE              compile the payload of FILE (a payload or a setup executable)\n"
                 "  7z a|x|l|t|d ARCHIVE [FILES...] [-p PASSWORD] [-mx N] [-o DIR]\n"
                 "                          work with 7z archives\n"
                 "  form t2b|b2t IN OUT     convert a form file between text and binary\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "build") return kv::builder::run_build_command(args, std::cout, std::cerr);
    if (command == "decompile") return kv::builder::run_decompile_command(args, std::cout, std::cerr);
    if (command == "check") return kv::builder::run_check_command(args, std::cout, std::cerr);
    if (command == "7z") return kv::archive::run_7z_command(args, std::cout, std::cerr);
    if (command == "form") return kv::forms::run_form_command(args, std::cout, std::cerr);
    return usage();
}
