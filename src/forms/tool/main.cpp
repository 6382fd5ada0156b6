// kvform: the form-file converter as a program of its own, for tests and by hand.
#include <iostream>

#include "forms/command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kv::forms::run_form_command(args, std::cout, std::cerr);
}
