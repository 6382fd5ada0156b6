// Change records: what a change statement asks the native engine to do, as data. A record is
// its kind, the fields of its record text, the index of the statement that made it and the
// bitness mode current when it was made. The field slots below are the one description of
// each kind's record text; the preparation, the executor and the undo walk all read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::changes::native {

// The bitness mode of "Set 64 Bit Mode": selects the registry view and file-system redirection.
enum class Bitness { Win32, X64, Ia64 };

std::u16string_view bitness_text(Bitness bitness);  // "Win32", "x64", "ia64"
// Any text other than "x64" and "ia64" (compared exactly) reads as Win32.
Bitness bitness_from_text(std::u16string_view text);

// The forward kinds: one per recorded change statement, named as the statement.
enum class RecordKind {
    WriteRegistry,
    InstallFiles,
    CreateFolder,
    DeleteFiles,
    CopyMoveLocalFiles,
    EditIniFile,
    SetEnvironment,
    CreateShortcut,
    CreateFileType,
    // System integration records: executed and undone by their own subsystem.
    InstallAssembly,
    InstallService,
    ControlService,
    InstallOdbcDriver,
    CreateOdbcDsn,
};

// The statement name of a kind ("Write Registry", ...), and back; nothing for other texts.
std::u16string_view record_kind_name(RecordKind kind);
std::optional<RecordKind> record_kind_from_name(std::u16string_view name);

// The operations the spooler runs besides records.
enum class Operation { Uninstall, Rollback, DelayedInstall, Pin, Unpin };
std::u16string_view operation_name(Operation operation);  // "UNINSTALL", "ROLLBACK", ...

struct ChangeRecord {
    RecordKind kind{};
    std::vector<std::u16string> fields;
    std::size_t statement_index = 0;
    Bitness bitness = Bitness::Win32;
};

// Field slots of each kind's record text.
namespace field {

namespace write_registry {
inline constexpr std::size_t no_undo = 0;     // "TRUE": write no undo element
inline constexpr std::size_t root = 1;        // root digit, "|", computer name
inline constexpr std::size_t key = 2;
inline constexpr std::size_t value_name = 3;  // empty: the key's default value
inline constexpr std::size_t data = 4;
inline constexpr std::size_t type = 5;        // "STRING", "INTEGER", "EXPANDSTRING", "APPEND", "PREPEND", "BINARY"
inline constexpr std::size_t count = 6;
}  // namespace write_registry

namespace install_files {
inline constexpr std::size_t header = 0;  // the command header naming the file block
inline constexpr std::size_t target_folder = 1;
inline constexpr std::size_t read_only = 2;
inline constexpr std::size_t hidden = 3;
inline constexpr std::size_t system = 4;
inline constexpr std::size_t fail_on_skip = 5;
inline constexpr std::size_t register_file = 6;
inline constexpr std::size_t shared = 7;
inline constexpr std::size_t permanent = 8;
inline constexpr std::size_t only_if_absent = 9;
inline constexpr std::size_t count = 10;
}  // namespace install_files

namespace create_folder {
inline constexpr std::size_t folder = 0;
inline constexpr std::size_t count = 1;
}  // namespace create_folder

namespace delete_files {
inline constexpr std::size_t folder = 0;
inline constexpr std::size_t mask = 1;
inline constexpr std::size_t count = 2;
}  // namespace delete_files

namespace copy_move {
inline constexpr std::size_t source_folder = 0;
inline constexpr std::size_t mask = 1;
inline constexpr std::size_t destination_folder = 2;
inline constexpr std::size_t copy = 3;         // truth; false moves
inline constexpr std::size_t subfolders = 4;   // truth
inline constexpr std::size_t new_name = 5;     // ignored when the mask or the name holds "*" or "?"
inline constexpr std::size_t count = 6;
}  // namespace copy_move

namespace edit_ini {
inline constexpr std::size_t file = 0;
inline constexpr std::size_t section = 1;
inline constexpr std::size_t key = 2;
inline constexpr std::size_t value = 3;
inline constexpr std::size_t operation = 4;  // 0 write, 1 write if empty, 2 delete, 3 add to list front, 4 remove from list
inline constexpr std::size_t count = 5;
}  // namespace edit_ini

namespace set_environment {
inline constexpr std::size_t name = 0;
inline constexpr std::size_t value = 1;
inline constexpr std::size_t mode = 2;         // 0 set, 1 set if absent, 2 delete
inline constexpr std::size_t combination = 3;  // 0 in front, 1 after, 2 replace
inline constexpr std::size_t undo = 4;         // truth: undo on uninstall
inline constexpr std::size_t system_wide = 5;  // truth
inline constexpr std::size_t count = 6;
}  // namespace set_environment

namespace create_shortcut {
inline constexpr std::size_t name = 0;
inline constexpr std::size_t description = 1;
inline constexpr std::size_t folder = 2;
inline constexpr std::size_t target = 3;
inline constexpr std::size_t arguments = 4;
inline constexpr std::size_t working_folder = 5;
inline constexpr std::size_t icon_file = 6;
inline constexpr std::size_t icon_index = 7;
inline constexpr std::size_t show_mode = 8;  // "0" normal, "1" maximized, "2" minimized
inline constexpr std::size_t count = 9;
}  // namespace create_shortcut

namespace create_file_type {
inline constexpr std::size_t identifier = 0;
inline constexpr std::size_t program = 1;
inline constexpr std::size_t description = 2;
inline constexpr std::size_t icon_file = 3;
inline constexpr std::size_t icon_index = 4;
inline constexpr std::size_t extensions = 5;  // comma text
inline constexpr std::size_t verbs = 6;       // comma text of comma texts: verb, arguments, DDE message, application, topic
inline constexpr std::size_t count = 7;
}  // namespace create_file_type

}  // namespace field

// The field of a record, or the empty text when the record has fewer fields (a missing
// parameter reads as empty, so a short record is not an error).
inline const std::u16string& field_or_empty(const ChangeRecord& record, std::size_t slot) {
    static const std::u16string empty;
    return slot < record.fields.size() ? record.fields[slot] : empty;
}

}  // namespace kv::changes::native
