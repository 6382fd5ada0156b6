/*
 * Turns a recorded change statement into its ChangeRecord. It looks up the statement's catalogue
 * entry to find each parameter's slot number by name, then reads each parameter in the form its
 * record kind stores: raw, expanded text, path, or translated. These go into the record's fields
 * in a fixed order for that kind. The options that "Create Shortcut" carries after a "|" are taken
 * out of its fields and queued in the shortcut extras, keyed by the link file's path. Kinds
 * without a case of their own go to system_integration, which gives unlisted kinds no fields.
 */
#include "changes/native/record_builder.h"

#include "base/errors.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "script/catalogue.h"
#include "script/interpreter.h"

#include <stdexcept>

namespace kv::changes::native {

namespace {

// The statement's parameters by slot name.
class Parameters {
public:
    // Throws logic_error when the running statement has no catalogue entry, since every slot
    // lookup depends on it.
    explicit Parameters(script::StatementContext& s) : m_s(s), m_info(script::find_statement(s.name())) {
        if (!m_info) throw std::logic_error("no catalogue entry for " + to_utf8(s.name()));
    }
    // Slot numbers are 1-based: the entry's first slot is parameter 1. A slot name missing from
    // the entry throws logic_error, so a renamed slot fails at the first record built rather than
    // reading the wrong parameter.
    int number(std::u16string_view slot) const {
        for (size_t i = 0; i < m_info->slots.size(); ++i)
            if (m_info->slots[i].name == slot) return int(i) + 1;
        throw std::logic_error("the catalogue entry of " + to_utf8(m_info->name) + " has no slot " + to_utf8(slot));
    }
    std::u16string raw(std::u16string_view slot) const { return m_s.raw(number(slot)); }
    std::u16string text(std::u16string_view slot) const { return m_s.text(number(slot)); }
    std::u16string path(std::u16string_view slot) const { return m_s.path(number(slot)); }
    std::u16string translated(std::u16string_view slot) const { return m_s.translated_text(number(slot)); }
    // Expanded and cut at the first "|".
    std::pair<std::u16string, std::u16string> split(std::u16string_view slot) const { return split_option(text(slot)); }

private:
    script::StatementContext& m_s;
    const script::StatementInfo* m_info;
};

std::u16string normalized(std::u16string_view expanded) { return script::collapse_backslashes(expanded); }

std::vector<std::u16string> write_registry(const Parameters& p, const script::Variables& vars) {
    auto [digit, computer] = p.split(u"root");
    // Root digit "4" is resolved at build time: "2" when ALLUSERS is true, otherwise "1". The
    // computer part after the bar is kept, so "4|\\SERVER" becomes "2|\\SERVER" on an all-users
    // install.
    if (digit == u"4") digit = is_true(vars.get(u"ALLUSERS")) ? u"2" : u"1";
    // Precedence: a true is-string gives "STRING", else a true type gives "INTEGER", else the raw
    // type text passes through unchanged.
    std::u16string type = is_true(p.text(u"is-string")) ? u"STRING" : is_true(p.text(u"type")) ? u"INTEGER" : p.raw(u"type");
    // The first field is "TRUE" only when the option text is exactly "10"; any other option gives
    // "FALSE".
    return {p.text(u"option") == u"10" ? u"TRUE" : u"FALSE", digit + u"|" + computer, p.path(u"key"), p.path(u"value-name"),
            p.path(u"data"), type};
}

std::vector<std::u16string> install_files(const Parameters& p, script::StatementContext& s) {
    std::vector<std::u16string> fields{statement_header(s), p.path(u"target")};
    // The eight flags are appended raw in this order after the header and target; fields are
    // positional, so this order is the record's layout.
    for (auto slot : {u"read-only", u"hidden", u"system", u"fail-on-skip", u"register", u"shared", u"permanent", u"only-if-absent"})
        fields.push_back(p.raw(slot));
    return fields;
}

std::vector<std::u16string> copy_move(const Parameters& p) {
    // Only the option part after the subfolders slot's bar is stored; a value without a bar, or
    // with nothing after it, gives "FALSE".
    std::u16string subfolders = p.split(u"subfolders").second;
    return {p.path(u"source"), p.text(u"mask"), p.path(u"destination"), p.raw(u"copy"),
            subfolders.empty() ? u"FALSE" : subfolders, p.path(u"new-name")};
}

std::vector<std::u16string> edit_ini(const Parameters& p) {
    // The folder path and the file name are joined through with_backslash into the single file
    // field.
    return {with_backslash(p.path(u"folder")) + p.text(u"file"), p.text(u"section"), p.text(u"key"), p.text(u"value"),
            p.text(u"operation")};
}

std::vector<std::u16string> set_environment(const Parameters& p) {
    return {p.text(u"name"), p.text(u"value"), p.raw(u"mode"), p.raw(u"combination"), p.raw(u"undo-on-uninstall"),
            p.raw(u"system-wide")};
}

std::vector<std::u16string> create_shortcut(const Parameters& p, ShortcutExtras& extras) {
    // Six slots each carry an option after their bar: prevent_pinning, no_start_pin, run_as,
    // not_new, app_id and pin_letters. Only the value parts before the bars go into the record's
    // fields.
    auto [target, prevent_pinning] = p.split(u"target");
    auto [folder, no_start_pin] = p.split(u"folder");
    auto [working, run_as] = p.split(u"working-folder");
    auto [icon, not_new] = p.split(u"icon-file");
    auto [index, app_id] = p.split(u"icon-index");
    auto [show, pin_letters] = p.split(u"show-mode");
    std::u16string name = p.translated(u"name");
    target = normalized(target);
    folder = normalized(folder);
    // The link path is normalized after joining, and that same text keys every extras list below.
    std::u16string link = normalized(with_backslash(folder) + name + u".lnk");
    if (is_true(prevent_pinning)) extras.prevent_pinning.push_back(link);
    if (is_true(no_start_pin)) extras.start_pin.push_back(link);
    if (is_true(run_as)) extras.run_as.push_back(link);
    if (is_true(not_new)) extras.new_install.push_back(link);
    // identifiers is a flat list: two entries per shortcut, the link path followed by its
    // identifier.
    if (!app_id.empty()) extras.identifiers.insert(extras.identifiers.end(), {link, app_id});
    // Each pin entry joins link, letters and normalized target with bars, e.g.
    // "C:\S\App.lnk|7X|C:\App\app.exe".
    if (!pin_letters.empty()) extras.pins.push_back(link + u"|" + pin_letters + u"|" + target);
    return {name, p.translated(u"description"), folder, target, p.text(u"arguments"), normalized(working), normalized(icon), index, show};
}

std::vector<std::u16string> create_file_type(const Parameters& p) {
    // The identifier and description are translated first and then normalized like paths.
    return {normalized(p.translated(u"identifier")), p.path(u"program"), normalized(p.translated(u"description")),
            p.path(u"icon-file"), p.path(u"icon-index"), p.raw(u"extensions"), p.raw(u"verbs")};
}

std::vector<std::u16string> system_integration(RecordKind kind, const Parameters& p, script::StatementContext& s) {
    switch (kind) {
    case RecordKind::InstallAssembly: return {statement_header(s), p.path(u"target"), p.raw(u"global-cache")};
    case RecordKind::InstallOdbcDriver: return {statement_header(s)};
    case RecordKind::CreateOdbcDsn: {
        // Square brackets are turned into "$" before the attributes are expanded, so "[NAME]"
        // becomes "$NAME$" and then goes through expand.
        std::u16string attributes = replace_all(replace_all(p.raw(u"attributes"), u"[", u"$"), u"]", u"$");
        return {p.text(u"name"), p.text(u"driver"), p.raw(u"system"), s.variables().expand(attributes)};
    }
    case RecordKind::InstallService: {
        std::vector<std::u16string> fields{statement_header(s)};
        for (auto slot : {u"service-name", u"display-name", u"description", u"load-order-group"}) fields.push_back(p.translated(slot));
        // Each "~" in the dependency list becomes "$NULL$".
        fields.push_back(replace_all(p.text(u"dependencies"), u"~", u"$NULL$"));
        fields.push_back(p.path(u"target"));
        for (auto slot : {u"process-kind", u"interactive", u"start-kind", u"error-control"}) fields.push_back(p.raw(slot));
        for (auto slot : {u"account", u"password", u"arguments"}) fields.push_back(p.text(slot));
        return fields;
    }
    case RecordKind::ControlService:
        return {p.translated(u"service-name"), p.path(u"start-argument"), p.raw(u"operation"), p.raw(u"wait"), p.raw(u"start-kind")};
    // Kinds handled by build_change_record's own cases never reach here; any other kind gets a
    // record with no fields.
    default: return {};
    }
}

}  // namespace

// Only the first bar splits: "a|b|c" gives "a" and "b|c". Text without a bar gives the whole text
// and an empty option.
std::pair<std::u16string, std::u16string> split_option(std::u16string_view text) {
    size_t bar = text.find(u'|');
    if (bar == std::u16string_view::npos) return {std::u16string(text), {}};
    return {std::u16string(text.substr(0, bar)), std::u16string(text.substr(bar + 1))};
}

ChangeRecord build_change_record(script::StatementContext& s, RecordKind kind, Bitness bitness, ShortcutExtras& extras) {
    Parameters p(s);
    // The record carries the statement's index and the bitness chosen by the caller; its fields
    // are filled by kind below.
    ChangeRecord record{kind, {}, s.index(), bitness};
    switch (kind) {
    case RecordKind::WriteRegistry: record.fields = write_registry(p, s.variables()); break;
    case RecordKind::InstallFiles: record.fields = install_files(p, s); break;
    case RecordKind::CreateFolder: record.fields = {p.path(u"folder")}; break;
    case RecordKind::DeleteFiles: record.fields = {p.path(u"folder"), p.text(u"mask")}; break;
    case RecordKind::CopyMoveLocalFiles: record.fields = copy_move(p); break;
    case RecordKind::EditIniFile: record.fields = edit_ini(p); break;
    case RecordKind::SetEnvironment: record.fields = set_environment(p); break;
    case RecordKind::CreateShortcut: record.fields = create_shortcut(p, extras); break;
    case RecordKind::CreateFileType: record.fields = create_file_type(p); break;
    default: record.fields = system_integration(kind, p, s); break;
    }
    return record;
}

}  // namespace kv::changes::native
