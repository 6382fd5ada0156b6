// The handlers of the file and text-file statements.
#pragma once

#include "script/statement_context.h"
#include "statements/file_system.h"

#include <string>

namespace kv::statements {

struct FileServices {
    FileSystem& files;
    const std::u16string& bitness_mode;  // "Win32", "x64" or "ia64", as "Set 64 Bit Mode" left it
};

// Registers "Read from Text File", "Write to Text File", "Does File/Folder Exist", "Check Disk
// Space", "Get Temporary File", "Get File Version", "Check File Version", "Delete Files
// Recursive" and "Find All Files". The services must outlive the handlers.
void add_file_statements(script::StatementHandlers& handlers, const FileServices& services);

}  // namespace kv::statements
