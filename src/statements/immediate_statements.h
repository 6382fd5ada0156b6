// All statements that act at once and leave their results in variables, apart from the string
// statements: files and text files, queries, system information and programs.
#pragma once

#include "statements/file_statements.h"
#include "statements/program_statements.h"
#include "statements/query_statements.h"
#include "statements/system_statements.h"

namespace kv::statements {

struct ImmediateServices {
    FileSystem& files;
    QuerySystem& queries;
    MachineFacts& facts;
    ProgramRunner& runner;
    const std::u16string& bitness_mode;  // as "Set 64 Bit Mode" leaves it
    std::u16string engine_file;
};

inline void add_immediate_statements(script::StatementHandlers& handlers, const ImmediateServices& services) {
    add_file_statements(handlers, {services.files, services.bitness_mode});
    add_query_statements(handlers, {services.queries, services.files, services.bitness_mode});
    add_system_statements(handlers, {services.facts, services.files, services.bitness_mode});
    add_program_statements(handlers, {services.runner, services.files, services.bitness_mode, services.engine_file});
}

}  // namespace kv::statements
