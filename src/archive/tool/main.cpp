// kv7z: the archive command on its own, for tests and for trying archives by hand.
#include <iostream>

#include "archive/command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kv::archive::run_7z_command(args, std::cout, std::cerr);
}
