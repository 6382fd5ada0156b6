// kvbuild: the setup builder's command line.
#include "builder/check_command.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

int usage() {
    std::cerr << "usage: kvbuild COMMAND ARGS...\n"
                 "commands:\n"
                 "  check FILE   compile the payload of FILE (a payload or a setup executable)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "check") return kv::builder::run_check_command(args, std::cout, std::cerr);
    return usage();
}
