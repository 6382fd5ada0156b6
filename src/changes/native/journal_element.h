// One element of the native journal: what undoes one change, written before the change is made.
// The four journal files hold one line per element each: the undo kind, the undo data (a comma
// text), the weight (decimal) and the bitness mode. Lines are UTF-8 and end in CR LF; a CR, LF
// or the escape character inside a line is written as the escape character and a letter, so no
// data can split a line or make the files fall out of step.
#pragma once

#include "changes/native/change_record.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::changes::native {

// The undo kinds. The first twelve are what journals have always held; the later ones undo a
// change exactly where the older kinds could only approximate it. The walk also reads
// journals written before the later kinds existed.
namespace undo_kind {
inline constexpr std::u16string_view delete_registry = u"Delete Registry";
inline constexpr std::u16string_view delete_file = u"Delete File";
inline constexpr std::u16string_view unregister_file = u"Unregister File";
inline constexpr std::u16string_view unshare_file = u"Unshare File";
inline constexpr std::u16string_view unshare_self_registering_file = u"Unshare Self Registering File";
inline constexpr std::u16string_view delete_folder = u"Delete Folder";
inline constexpr std::u16string_view delete_environment = u"Delete Environment";
inline constexpr std::u16string_view remove_ini_entry = u"Remove INI Entry";
inline constexpr std::u16string_view remove_assembly = u"Remove Assembly";
inline constexpr std::u16string_view delete_service = u"Delete Service";
inline constexpr std::u16string_view delete_odbc_driver = u"Delete ODBC Driver";
inline constexpr std::u16string_view remove_odbc_dsn = u"Remove ODBC DSN";
// Rollback only: put back a file that was overwritten or edited (data: file, backup file; an
// empty backup means the file did not exist and goes again).
inline constexpr std::u16string_view restore_file = u"Restore File";
// Rollback only: put back a registry value that was replaced (data: root handle + "|" +
// computer, key, value name, type number, the bytes in hexadecimal).
inline constexpr std::u16string_view restore_registry = u"Restore Registry";
// Removes the one entry a multi-string write added, at its end ("APPEND") or front
// ("PREPEND"); the created keys follow as for "Delete Registry" (data: root handle + "|" +
// computer, key, value name, entry, "FRONT" or "BACK", created keys deepest first).
inline constexpr std::u16string_view remove_registry_entry = u"Remove Registry Entry";
// Rollback only: moves a moved file back (data: the file's old place, its new place).
inline constexpr std::u16string_view restore_moved_file = u"Restore Moved File";
// Removes the text an environment write put in front of or after a value (data: root
// handle, key, name, text, type, "FRONT" or "BACK").
inline constexpr std::u16string_view remove_environment_entry = u"Remove Environment Entry";
// Removes the entry a settings-file list write put in front (data: file, section, key, value).
inline constexpr std::u16string_view remove_ini_list_entry = u"Remove INI List Entry";
}  // namespace undo_kind

struct JournalElement {
    std::u16string kind;
    std::vector<std::u16string> data;
    uint64_t weight = 0;
    Bitness bitness = Bitness::Win32;
    friend bool operator==(const JournalElement&, const JournalElement&) = default;
};

enum class JournalFile { Elements, Data, Weight, Bitness };
inline constexpr std::array<std::u16string_view, 4> k_journal_suffixes = {
    u".native.elements.log", u".native.data.log", u".native.weight.log", u".native.bitness.log"};

inline std::u16string journal_file_path(std::u16string_view base, JournalFile file) {
    return std::u16string(base) + std::u16string(k_journal_suffixes[size_t(file)]);
}

// The escape character of journal lines.
inline constexpr char16_t k_journal_escape = u'\x1b';

std::u16string escape_journal_line(std::u16string_view text);
// Unknown escapes and a lone escape at the end stay as they are.
std::u16string unescape_journal_line(std::u16string_view text);

// The four lines of an element, each UTF-8 with its CR LF, in JournalFile order.
std::array<std::string, 4> format_element(const JournalElement& element);

// The elements of four journal files given as their bytes (a missing file is empty). Fails
// with a message when the files do not hold the same number of lines or a weight is no number.
struct ParsedJournal {
    std::vector<JournalElement> elements;
    std::string error;  // empty when the files were read
};
ParsedJournal parse_journal(const std::array<std::string, 4>& files);

}  // namespace kv::changes::native
