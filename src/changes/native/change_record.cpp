/*
 * Maps the enums of change records to and from the texts that name them: bitness modes, record
 * kinds and spooler operations. Record kinds use one table read in both directions, so a kind and
 * its statement name always stay paired; bitness and operations use switches.
 */
#include "changes/native/change_record.h"

#include <array>
#include <utility>

namespace kv::changes::native {

namespace {

// Both record_kind_name and record_kind_from_name scan this table in order, so a kind without a
// pair here names as the empty text and no text reads back as it.
constexpr std::array<std::pair<RecordKind, std::u16string_view>, 14> k_kind_names = {{
    {RecordKind::WriteRegistry, u"Write Registry"},
    {RecordKind::InstallFiles, u"Install Files"},
    {RecordKind::CreateFolder, u"Create Folder"},
    {RecordKind::DeleteFiles, u"Delete Files"},
    {RecordKind::CopyMoveLocalFiles, u"Copy/Move Local Files"},
    {RecordKind::EditIniFile, u"Edit INI File"},
    {RecordKind::SetEnvironment, u"Set Environment"},
    {RecordKind::CreateShortcut, u"Create Shortcut"},
    {RecordKind::CreateFileType, u"Create File Type"},
    {RecordKind::InstallAssembly, u"Install Assembly"},
    {RecordKind::InstallService, u"Install Service"},
    {RecordKind::ControlService, u"Control Service"},
    {RecordKind::InstallOdbcDriver, u"Install ODBC Driver"},
    {RecordKind::CreateOdbcDsn, u"Create ODBC DSN"},
}};

}  // namespace

// Win32 breaks out to the shared return below, so a value outside the three enumerators also reads
// as "Win32".
std::u16string_view bitness_text(Bitness bitness) {
    switch (bitness) {
    case Bitness::X64: return u"x64";
    case Bitness::Ia64: return u"ia64";
    case Bitness::Win32: break;
    }
    return u"Win32";
}

// The exact inverse of bitness_text: "x64" gives X64, but "X64" or any other text gives Win32.
Bitness bitness_from_text(std::u16string_view text) {
    if (text == u"x64") return Bitness::X64;
    if (text == u"ia64") return Bitness::Ia64;
    return Bitness::Win32;
}

std::u16string_view record_kind_name(RecordKind kind) {
    for (const auto& [k, name] : k_kind_names)
        if (k == kind) return name;
    // The empty text for a kind that has no pair in the table.
    return {};
}

std::optional<RecordKind> record_kind_from_name(std::u16string_view name) {
    for (const auto& [kind, n] : k_kind_names)
        if (n == name) return kind;
    return std::nullopt;
}

std::u16string_view operation_name(Operation operation) {
    switch (operation) {
    case Operation::Uninstall: return u"UNINSTALL";
    case Operation::Rollback: return u"ROLLBACK";
    case Operation::DelayedInstall: return u"DELAYEDINSTALL";
    case Operation::Pin: return u"PIN";
    case Operation::Unpin: return u"UNPIN";
    }
    // Reached only for a value outside the five enumerators; it yields the empty text.
    return {};
}

}  // namespace kv::changes::native
