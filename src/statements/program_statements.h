// The handlers of the program statements.
#pragma once

#include "script/statement_context.h"
#include "statements/file_system.h"
#include "statements/program_runner.h"

#include <string>

namespace kv::statements {

struct ProgramServices {
    ProgramRunner& runner;
    FileSystem& files;
    const std::u16string& bitness_mode;
    std::u16string engine_file;  // the running engine, whose image a light setup reuses
};

// Registers "Run Program", "Run Program As", "Run Light Mode Setup", "Check Process",
// "Terminate Process" and "Terminate Program". The runner, files and mode must outlive the
// handlers.
void add_program_statements(script::StatementHandlers& handlers, const ProgramServices& services);

// Builds a light setup: the engine's image without its script, then the payload file's bytes,
// in place of the payload file, which is kept under its name plus ".nox". Answers false, with
// everything as it was, on failure.
bool build_light_setup(FileSystem& files, std::u16string_view engine_file, const std::u16string& payload_file);
// Puts the payload file back and removes the built one.
void remove_light_setup(FileSystem& files, const std::u16string& payload_file);

}  // namespace kv::statements
