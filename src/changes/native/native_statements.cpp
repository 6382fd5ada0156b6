/*
 * Registers the script statement handlers for native changes. Each record kind's statement builds
 * a ChangeRecord and spools it to the engine, now or deferred. When NATIVE_ENGINE is not true, the
 * installation package handles the statement instead. Set 64 Bit Mode writes the shared
 * bitness_mode string, which record building, Delete Registry and Register Library read later.
 * Slot positions are looked up by name in the statement catalogue and are one-based.
 */
#include "changes/native/native_statements.h"

#include "changes/native/record_builder.h"
#include "changes/native/registry_data.h"

#include "base/text.h"
#include "script/catalogue.h"
#include "script/interpreter.h"

#include <array>

namespace kv::changes::native {

namespace {

using script::StatementContext;

// Each kind listed here is registered under its record_kind_name and goes through
// record_statement.
constexpr std::array k_record_kinds = {
    RecordKind::WriteRegistry,   RecordKind::InstallFiles,     RecordKind::CreateFolder,   RecordKind::DeleteFiles,
    RecordKind::CopyMoveLocalFiles, RecordKind::EditIniFile,   RecordKind::SetEnvironment, RecordKind::CreateShortcut,
    RecordKind::CreateFileType,  RecordKind::InstallAssembly,  RecordKind::InstallService, RecordKind::ControlService,
    RecordKind::InstallOdbcDriver, RecordKind::CreateOdbcDsn,
};

// The kinds whose files come from the installation data.
bool needs_source(RecordKind kind) {
    return kind == RecordKind::InstallFiles || kind == RecordKind::InstallAssembly || kind == RecordKind::InstallService ||
           kind == RecordKind::InstallOdbcDriver;
}

void record_statement(StatementContext& s, NativeStatementServices& services, RecordKind kind) {
    script::Variables& vars = s.variables();
    // Under the Windows Installer engine the package carries the change.
    if (!is_true(vars.get(u"NATIVE_ENGINE"))) {
        services.package.activate(s);
        return;
    }
    NativeEngine& engine = services.engine;
    script::Interpreter& interpreter = s.interpreter();
    ChangeRecord record = build_change_record(s, kind, bitness_from_text(services.bitness_mode), engine.shortcut_extras());
    bool defer = is_true(vars.get(u"DELAYUNTIL_APPLYCHANGES"));
    // Only an immediate change needs the installation data now; a deferred one is queued without
    // it. If acquiring the data is cancelled, the script ends without spooling the record.
    if (!defer && needs_source(kind) && !engine.acquire_source(interpreter)) {
        interpreter.end_script();
        return;
    }
    if (engine.spool(interpreter, std::move(record), defer)) return;
    // When the spool says stop, a rollback runs unless NATIVE_ROLLBACK is FALSE or the product is
    // already installed. Any other value, empty included, rolls back. The script ends in every
    // case.
    if (!equals_ignore_case(vars.get(u"NATIVE_ROLLBACK"), u"FALSE") && !engine.product_installed())
        engine.spool(interpreter, Operation::Rollback);
    interpreter.end_script();
}

// Returns the slot's one-based position. A statement missing from the catalogue, or a slot it
// lacks, throws std::logic_error.
int slot_number(std::u16string_view statement, std::u16string_view slot) {
    const script::StatementInfo* info = script::find_statement(statement);
    for (size_t i = 0; info && i < info->slots.size(); ++i)
        if (info->slots[i].name == slot) return int(i) + 1;
    throw std::logic_error("the catalogue has no slot " + to_utf8(slot) + " for " + to_utf8(statement));
}

// The flags are checked in the order win32, ia64, x64, so the last true one wins: win32 and x64
// both true gives x64. With none true, the mode stays as it was.
void set_64_bit_mode(StatementContext& s, std::u16string& mode) {
    std::u16string_view name = s.name();
    if (is_true(s.text(slot_number(name, u"win32")))) mode = u"Win32";
    if (is_true(s.text(slot_number(name, u"ia64")))) mode = u"ia64";
    if (is_true(s.text(slot_number(name, u"x64")))) mode = u"x64";
}

// Any mode that bitness_from_text does not turn into Win32 selects the 64-bit registry view.
RegistryView view_of(const std::u16string& mode) {
    return bitness_from_text(mode) == Bitness::Win32 ? RegistryView::Bits32 : RegistryView::Bits64;
}

void delete_registry(StatementContext& s, NativeStatementServices& services) {
    std::u16string_view name = s.name();
    // The root slot's text is split and rejoined as digit|computer for parse_root_field. A root
    // that cannot be parsed skips the statement.
    auto [digit, computer] = split_option(s.text(slot_number(name, u"root")));
    auto root = parse_root_field(digit + u"|" + computer);
    if (!root) return;
    RegistryKey key{root->root, root->computer, s.path(slot_number(name, u"key")), view_of(services.bitness_mode)};
    NativeSystem& system = services.engine.system();
    // A remote registry that cannot be reached skips the statement.
    Status reach;
    // A probe read tests whether the registry can be reached. Its failure skips the statement only
    // for a remote key; a local key goes on to the delete.
    system.read_value(key, {}, reach);
    if (!reach.ok() && !key.computer.empty()) return;
    if (is_true(s.text(slot_number(name, u"whole-key")))) system.delete_key_tree(key);
    else system.delete_value(key, s.path(slot_number(name, u"value-name")));
}

void register_library(StatementContext& s, NativeStatementServices& services) {
    std::u16string_view name = s.name();
    NativeSystem& system = services.engine.system();
    // The bitness is switched for the registration and set back to Win32 afterwards, so later
    // calls through system run as Win32 whatever bitness_mode holds.
    system.set_bitness(bitness_from_text(services.bitness_mode));
    Registration how = is_true(s.text(slot_number(name, u"register"))) ? Registration::Register : Registration::Unregister;
    Status status = system.register_file(s.path(slot_number(name, u"library")), how);
    system.set_bitness(Bitness::Win32);
    // Stores the registration's success as boolean text in the variable named by the result slot.
    s.set_result(s.variable(slot_number(name, u"result")), bool_text(status.ok()));
}

}  // namespace

// The handlers capture services by reference, so services must outlive the handler table.
void add_native_statements(script::StatementHandlers& handlers, NativeStatementServices& services) {
    for (RecordKind kind : k_record_kinds)
        handlers.add(std::u16string(record_kind_name(kind)),
                     [&services, kind](StatementContext& s) { record_statement(s, services, kind); });
    // The advertised variants exist only in the installation package: the native engine has
    // nothing to do for them.
    for (std::u16string name : {u"Advertised Shortcut", u"Advertised File Type"})
        handlers.add(name, [&services](StatementContext& s) {
            // With the native engine on, these statements do nothing.
            if (!is_true(s.variables().get(u"NATIVE_ENGINE"))) services.package.activate(s);
        });
    handlers.add(u"Set 64 Bit Mode", [&services](StatementContext& s) { set_64_bit_mode(s, services.bitness_mode); });
    handlers.add(u"Delete Registry", [&services](StatementContext& s) { delete_registry(s, services); });
    handlers.add(u"Register Library", [&services](StatementContext& s) { register_library(s, services); });
}

}  // namespace kv::changes::native
