#include "script/catalogue.h"

#include "base/text.h"

#include <stdexcept>
#include <unordered_map>

namespace kv::script {

namespace {

using enum SlotKind;

constexpr Slot slot(std::u16string_view name, SlotKind kind) { return {name, kind, false}; }

// A slot whose text is first replaced by its translation for the statement and slot.
constexpr Slot translated(std::u16string_view name, SlotKind kind) { return {name, kind, true}; }

constexpr VariableRule require_declare(int slot) { return {slot, VariableCheck::RequireDeclare}; }
constexpr VariableRule declare(int slot) { return {slot, VariableCheck::Declare}; }
constexpr VariableRule defined(int slot) { return {slot, VariableCheck::Defined}; }

// The four condition statements share their parameters; the variable and the compared value
// are translated with the statement's identifier, the operator and the negation are not.
std::vector<Slot> condition_slots() {
    return {translated(u"variable", Variable), slot(u"operator", Choice),
            translated(u"value", Expression), slot(u"negate", Boolean)};
}

// Nothing specifies what these statements read, so an author gets numbered text slots; ten is
// more than any comparable system statement uses, so decompiling a setup loses nothing.
std::vector<Slot> generic_slots() {
    return {slot(u"parameter-1", Text), slot(u"parameter-2", Text), slot(u"parameter-3", Text),
            slot(u"parameter-4", Text), slot(u"parameter-5", Text), slot(u"parameter-6", Text),
            slot(u"parameter-7", Text), slot(u"parameter-8", Text), slot(u"parameter-9", Text),
            slot(u"parameter-10", Text)};
}

// The advertised variants only switch on their package entries and hand the same translated
// texts to the package as their plain counterparts, so they share their parameters.
std::vector<Slot> shortcut_slots() {
    return {slot(u"target", Path),          translated(u"name", Text),
            slot(u"folder", Path),          translated(u"description", Text),
            slot(u"arguments", Text),       slot(u"working-folder", Path),
            slot(u"icon-file", Path),       slot(u"icon-index", Text),
            slot(u"show-mode", Choice)};
}

std::vector<Slot> file_type_slots() {
    return {translated(u"identifier", Path), slot(u"program", Path), translated(u"description", Path),
            slot(u"icon-file", Path),        slot(u"icon-index", Path), slot(u"extensions", List),
            slot(u"verbs", List)};
}

std::vector<Slot> iis_property_slots(Slot last) {
    return {slot(u"site-level", Boolean), slot(u"unused-2", Text), slot(u"site-index", Text),
            slot(u"folder", Path),        slot(u"property", Path), last};
}

// One catalogue line; unlike StatementInfo it lets a statement without compile rules leave
// them out.
struct Row {
    std::u16string_view name;
    std::vector<Slot> slots;
    std::vector<VariableRule> variables = {};
    ChangeEntry change = ChangeEntry::Skip;
};

std::vector<StatementInfo> build_catalogue() {
    constexpr auto pending = ChangeEntry::Pending;
    std::vector<Row> rows = {
        // Blocks, loops, labels, assignment and the end of the script.
        {u"If", condition_slots()},
        {u"Else If", condition_slots()},
        {u"Else", {}},
        {u"End", {}},
        {u"While", condition_slots()},
        {u"Wend", {}},
        {u"Repeat", {}},
        {u"Until", condition_slots()},
        {u"For Each", {slot(u"variable", Variable), slot(u"separator", Text), slot(u"list", List)}},
        {u"Next", {}},
        {u"Break", {}},
        {u"Continue", {}},
        {u"Label", {slot(u"label", Text)}},
        {u"GoTo Label", {slot(u"label", Text)}},
        {u"Comment", {}},
        {u"Ignore", {}},
        {u"Set Variable", {slot(u"variable", Variable), translated(u"value", Text)}},
        {u"Terminate Install", {}},
        {u"Terminate with Exit Code", {slot(u"exit-code", Number)}},
        {u"Reboot Computer", {}},
        {u"Reboot and Resume", {}},
        {u"Reboot and Login", {}},
        {u"Evaluate Expression", {slot(u"expression", Expression), slot(u"result", Variable)}},
        {u"Localization Variable", {slot(u"variable", Variable), translated(u"text", Text)},
         {require_declare(1)}},
        {u"Transform Instance", {}},

        // Dialogs, message boxes and the tray.
        {u"Display Dialog",
         {slot(u"dialog", Text), slot(u"result", Variable), slot(u"modal", Boolean),
          slot(u"skip-variable", Variable), slot(u"unused-5", Text), slot(u"skip-value", Boolean)}},
        {u"Hide Dialog", {}},
        {u"Wizard Loop", {}},
        {u"MessageBox",
         {translated(u"caption", Text), translated(u"text", Text), slot(u"icon", Choice),
          slot(u"buttons", Choice), slot(u"result", Variable)},
         {declare(5)}},
        {u"MessageBalloon",
         {translated(u"title", Text), translated(u"text", Text), slot(u"icon", Choice),
          slot(u"timeout", Number)}},
        // Each slot acts only when it is exactly "TRUE".
        {u"System Tray",
         {slot(u"hide-to-tray", Boolean), slot(u"show-icon", Boolean), slot(u"restore", Boolean),
          slot(u"remove-icon", Boolean)}},

        // Components and features.
        {u"Define Component",
         {translated(u"component", Text), slot(u"selected", Boolean), translated(u"description", Text)}},
        {u"Delete Component", {translated(u"component", Text)}},
        {u"Get Component State", {translated(u"component", Text), slot(u"result", Variable)},
         {require_declare(2)}},
        {u"Get Component Space", {translated(u"component", Text), slot(u"result", Variable)},
         {require_declare(2)}},
        {u"Set Component State", {translated(u"component", Text), slot(u"selected", Boolean)}},
        {u"Set Component Space", {translated(u"component", Text), slot(u"size", Number)}},
        {u"Set Component Choice", {translated(u"component", Text), slot(u"changeable", Boolean)}},
        {u"Set Component Visibility", {translated(u"component", Text), slot(u"visible", Boolean)}},
        {u"Save Feature Selections", {slot(u"file", Text)}},
        {u"Load Feature Selections", {slot(u"file", Text)}},

        // Recorded changes and the statements that act at once beside them.
        {u"Write Registry",
         {slot(u"option", Choice), slot(u"root", Choice), slot(u"key", Path), slot(u"value-name", Path),
          slot(u"data", Path), slot(u"is-string", Boolean), slot(u"type", Choice)},
         {}, pending},
        {u"Delete Registry",
         {slot(u"root", Choice), slot(u"key", Path), slot(u"value-name", Path), slot(u"whole-key", Boolean)}},
        {u"Create File Type", file_type_slots(), {}, pending},
        {u"Advertised File Type", file_type_slots(), {}, pending},
        {u"Create Folder", {slot(u"folder", Path)}, {}, pending},
        {u"Create Shortcut", shortcut_slots(), {}, pending},
        {u"Advertised Shortcut", shortcut_slots(), {}, pending},
        {u"Copy/Move Local Files",
         {slot(u"source", Path), slot(u"mask", Text), slot(u"destination", Path), slot(u"new-name", Path),
          slot(u"copy", Boolean), slot(u"subfolders", Text)},
         {}, pending},
        // Only the compiler reads the two modes: at least one of them must be true.
        {u"Delete Files",
         {slot(u"folder", Path), slot(u"mask", Text), slot(u"delete-mode-1", Boolean),
          slot(u"delete-mode-2", Boolean)},
         {}, pending},
        {u"Edit INI File",
         {slot(u"folder", Path), slot(u"file", Text), slot(u"operation", Choice), slot(u"section", Text),
          slot(u"key", Text), slot(u"value", Text)},
         {}, pending},
        {u"Edit XML File",
         {slot(u"file", Path), slot(u"encoding", Text), slot(u"format", Choice), slot(u"element-path", Path),
          slot(u"text", Text), slot(u"attributes", List), slot(u"operation", Choice),
          slot(u"all-matches", Boolean), slot(u"preserve-space", Boolean), slot(u"backup", Boolean)}},
        {u"Set Environment",
         {slot(u"name", Text), slot(u"value", Text), slot(u"mode", Choice), slot(u"combination", Choice),
          slot(u"undo-on-uninstall", Boolean), slot(u"system-wide", Boolean)},
         {}, pending},
        {u"Install Files",
         {slot(u"source", Text), slot(u"unused-2", Text), slot(u"target", Path), slot(u"read-only", Boolean),
          slot(u"hidden", Boolean), slot(u"system", Boolean), slot(u"fail-on-skip", Boolean),
          slot(u"unused-8", Text), slot(u"register", Boolean), slot(u"shared", Boolean),
          slot(u"permanent", Boolean), slot(u"only-if-absent", Boolean)},
         {}, pending},
        {u"Set 64 Bit Mode", {slot(u"win32", Boolean), slot(u"ia64", Boolean), slot(u"x64", Boolean)}},
        {u"Is MSI Setup Installed", {slot(u"product-code", Path), slot(u"result", Variable)},
         {require_declare(2)}},
        {u"Register Library", {slot(u"library", Path), slot(u"register", Boolean), slot(u"result", Variable)},
         {declare(3)}},
        // Parameter 1 is read only by the build.
        {u"Install Assembly", {slot(u"unused-1", Text), slot(u"global-cache", Boolean), slot(u"target", Path)},
         {}, pending},
        {u"Install Service",
         {slot(u"source", Text), slot(u"target", Path), slot(u"unused-3", Text),
          translated(u"service-name", Text), translated(u"display-name", Text),
          translated(u"description", Text), slot(u"process-kind", Choice), slot(u"interactive", Boolean),
          translated(u"load-order-group", Text), translated(u"dependencies", List),
          slot(u"start-kind", Choice), slot(u"error-control", Choice), slot(u"account", Text),
          slot(u"password", Text), slot(u"arguments", Text)},
         {}, pending},
        {u"Control Service",
         {translated(u"service-name", Text), slot(u"start-argument", Path), slot(u"operation", Choice),
          slot(u"start-kind", Choice), slot(u"wait", Boolean)},
         {}, pending},
        // Parameters 2, 3 and 5 are read only by the build.
        {u"Install ODBC Driver",
         {slot(u"driver", Text), slot(u"unused-2", Text), slot(u"unused-3", Text), slot(u"target", Path),
          slot(u"unused-5", Text), slot(u"attributes", Text)},
         {}, pending},
        {u"Create ODBC DSN",
         {slot(u"name", Text), slot(u"driver", Text), slot(u"system", Boolean), slot(u"attributes", Text)},
         {}, pending},
        {u"Apply Changes",
         {slot(u"progress-dialog", Text), slot(u"result", Variable), slot(u"install", Boolean),
          slot(u"uninstall", Boolean)},
         {declare(2)}},
        {u"Apply Patch", {slot(u"result", Variable)}, {declare(1)}},

        // Media and archives.
        {u"Web Media Block", {slot(u"name", Text), slot(u"urls", List)}},
        {u"Extract 7Zip Archive",
         {slot(u"archive", Path), slot(u"destination", Path), slot(u"result", Variable),
          slot(u"password", Text), slot(u"overwrite", Boolean), slot(u"flat", Boolean)},
         {declare(3)}},
        {u"Compress 7Zip Archive",
         {slot(u"archive", Path), slot(u"password", Text), slot(u"files", List), slot(u"excluded", List),
          slot(u"level", Number), slot(u"base-folder", Text), slot(u"add-only", Boolean),
          slot(u"update", Boolean), slot(u"new-archive", Boolean), slot(u"result", Variable)},
         {declare(10)}},
        {u"Delete 7Zip Archive",
         {slot(u"archive", Path), slot(u"password", Text), slot(u"entries", List), slot(u"result", Variable)},
         {declare(4)}},
        {u"Test 7Zip Archive", {slot(u"archive", Path), slot(u"password", Text), slot(u"result", Variable)},
         {declare(3)}},
        {u"List 7Zip Archive", {slot(u"archive", Path), slot(u"password", Text), slot(u"result", Variable)},
         {declare(3)}},

        // Texts and numbers.
        {u"Parse String",
         {slot(u"source", Path), slot(u"delimiter", Path), slot(u"left", Variable), slot(u"right", Variable),
          slot(u"mode", Choice), slot(u"trim", Boolean), slot(u"ignore-case", Boolean)}},
        {u"Replace String",
         {slot(u"variable", Variable), slot(u"find", Text), slot(u"replacement", Text),
          slot(u"ignore-case", Boolean), slot(u"all", Boolean)},
         {defined(1)}},
        {u"Convert Case", {slot(u"variable", Variable), slot(u"upper", Boolean)}, {defined(1)}},
        {u"Convert Path", {slot(u"variable", Variable), slot(u"short", Boolean)}, {defined(1)}},
        {u"Extract Path", {slot(u"variable", Variable), slot(u"part", Choice)}, {defined(1)}},
        {u"Mathematics",
         {slot(u"a", Number), slot(u"b", Number), slot(u"operation", Choice), slot(u"result", Variable)}},

        // Files and text files.
        {u"Read from Text File", {slot(u"file", Path), slot(u"result", Variable), slot(u"at-end", Variable)},
         {require_declare(2), declare(3)}},
        {u"Write to Text File", {slot(u"file", Path), slot(u"text", Text), slot(u"insert-first", Boolean)}},
        {u"Find All Files",
         {slot(u"mask", Path), slot(u"subfolders", Boolean), slot(u"folders", Boolean), slot(u"result", Variable)},
         {require_declare(4)}},
        {u"Does File/Folder Exist", {slot(u"result", Variable), slot(u"path", Path), slot(u"is-file", Boolean)},
         {require_declare(1)}},
        {u"Check Disk Space", {slot(u"result", Variable), slot(u"path", Path), slot(u"free-space", Boolean)},
         {require_declare(1)}},
        {u"Get Temporary File", {slot(u"result", Variable)}, {require_declare(1)}},
        {u"Get File Version", {slot(u"file", Path), slot(u"result", Variable)}, {require_declare(2)}},
        {u"Check File Version",
         {slot(u"result", Variable), slot(u"file", Path), slot(u"compare-file", Boolean),
          slot(u"other-file", Path), slot(u"version", Text)},
         {require_declare(1)}},
        {u"Delete Files Recursive", {slot(u"mask", Path)}},

        // Settings files, registry and environment queries.
        {u"Get INI File Settings",
         {slot(u"result", Variable), slot(u"file", Path), slot(u"section", Path), slot(u"key", Path)},
         {require_declare(1)}},
        {u"Get XML File Settings",
         {slot(u"result", Variable), slot(u"file", Path), slot(u"element-path", Path), slot(u"attribute", Text)},
         {require_declare(1)}},
        {u"Evaluate XPath Query",
         {slot(u"file", Path), slot(u"query", Path), slot(u"result", Variable), slot(u"return", Choice)},
         {require_declare(3)}},
        {u"Read Registry",
         {slot(u"result", Variable), slot(u"root", Choice), slot(u"key", Path), slot(u"value-name", Path)}},
        {u"Check Registry",
         {slot(u"result", Variable), slot(u"root", Choice), slot(u"key", Path), slot(u"value-name", Path)}},
        {u"Find All Registry",
         {slot(u"result", Variable), slot(u"root", Choice), slot(u"key", Path), slot(u"subkeys", Boolean)},
         {require_declare(1)}},
        {u"Get Environment", {slot(u"name", Text), slot(u"result", Variable)}, {require_declare(2)}},

        // System facts.
        {u"Get System Settings", {slot(u"result", Variable), slot(u"fact", Choice)}, {require_declare(1)}},
        {u"Get OS or SP Level", {slot(u"result", Variable), slot(u"edition", Boolean)}, {require_declare(1)}},
        {u"Get Folder Location", {slot(u"result", Variable), slot(u"folder", Choice), slot(u"common", Boolean)},
         {require_declare(1)}},

        // Programs.
        // Parameter 4 is the wait flag, yet the compiler declares it as a variable; kept as compiled.
        {u"Run Program",
         {slot(u"program", Path), slot(u"hidden", Boolean), slot(u"arguments", Path), slot(u"wait", Boolean),
          slot(u"result", Variable)},
         {declare(4)}},
        {u"Run Program As",
         {slot(u"program", Path), slot(u"working-folder", Path), slot(u"arguments", Path),
          slot(u"show-mode", Choice), slot(u"user", Path), slot(u"password", Path), slot(u"domain", Path),
          slot(u"result", Variable), slot(u"wait", Boolean), slot(u"environment", Path)},
         {declare(8)}},
        {u"Run Light Mode Setup",
         {slot(u"payload", Path), slot(u"result", Variable), slot(u"arguments", Path), slot(u"wait", Boolean)},
         {declare(2)}},
        {u"Terminate Process", {slot(u"program", Text), slot(u"result", Variable)}, {declare(2)}},
        {u"Terminate Program", {slot(u"title", Path), slot(u"class", Path)}},
        {u"Check Process", {slot(u"program", Text), slot(u"result", Variable)}, {require_declare(2)}},

        // Accounts and groups.
        {u"Create User",
         {slot(u"user", Text), translated(u"full-name", Text), translated(u"description", Text),
          slot(u"password", Text), slot(u"fixed-password", Boolean), slot(u"never-expires", Boolean),
          slot(u"disabled", Boolean), slot(u"computer", Text), translated(u"groups", List)}},
        {u"Delete User", {slot(u"user", Text), slot(u"computer", Text)}},
        {u"Create Group", {slot(u"group", Text), translated(u"description", Text), slot(u"computer", Text)}},
        {u"Delete Group", {slot(u"group", Text), slot(u"computer", Text)}},

        // Scheduled tasks.
        {u"Schedule Task",
         {translated(u"task", Path), slot(u"computer", Path), slot(u"at-startup", Boolean),
          slot(u"at-logon", Boolean), slot(u"at-time", Boolean), slot(u"day", Path), slot(u"start-time", Path),
          slot(u"only-if-online", Boolean), slot(u"flags", Path), slot(u"application", Path),
          slot(u"working-folder", Path), slot(u"arguments", Path), slot(u"user", Path),
          slot(u"password", Path)}},
        {u"Delete Scheduled Task", {translated(u"task", Path), slot(u"computer", Path)}},

        // .NET tools.
        {u"Generate Native Images", {slot(u"assembly", Text)}},
        {u"Run .NET Installer Class", {slot(u"assembly", Text), slot(u"install", Boolean)}},
        {u"Register Assembly", {slot(u"assembly", Text)}},

        // Restore points and services.
        {u"System Restore",
         {slot(u"begin", Boolean), slot(u"unused-2", Text), slot(u"result", Variable),
          translated(u"description", Text), slot(u"kind", Choice), slot(u"sequence", Number),
          slot(u"remove", Boolean)}},
        {u"Check Service", {slot(u"service", Text), slot(u"computer", Text), slot(u"result", Variable)},
         {require_declare(3)}},

        // Games Explorer and Media Center.
        {u"Create Games Explorer", {slot(u"definition-file", Path), slot(u"folder", Path)}},
        {u"Delete Games Explorer", {slot(u"definition-file", Path)}},
        {u"Create Media Center",
         {slot(u"command", Path), slot(u"context", Text), slot(u"image", Path), slot(u"application-id", Text),
          translated(u"title", Text)}},
        {u"Delete Media Center", {slot(u"application-id", Text)}},

        // Remote computers.
        {u"Check Computer", {slot(u"computer", Text), slot(u"result", Variable)}, {require_declare(2)}},
        {u"Find All Computers",
         {slot(u"result", Variable), slot(u"domain-controllers", Boolean), slot(u"user-domain", Boolean),
          slot(u"unused-4", Text), slot(u"container", Path), slot(u"server", Path)},
         {require_declare(1)}},
        {u"Remote Run Program",
         {slot(u"program", Path), slot(u"arguments", Path), slot(u"user", Path), slot(u"password", Path),
          slot(u"computer", Path), slot(u"result", Variable)},
         {declare(6)}},

        // Web server sites and virtual folders.
        {u"Create IIS Site",
         {translated(u"site", Path), slot(u"site-index", Path), slot(u"ip-address", Path),
          slot(u"host-header", Path), slot(u"port", Path), slot(u"secure-port", Path),
          slot(u"timeout", Number), slot(u"keep-alive", Boolean), slot(u"logging", Boolean),
          slot(u"enable-asp", Boolean), slot(u"enable-exe", Boolean), slot(u"unlimited", Boolean),
          slot(u"library-flag", Boolean), slot(u"max-connections", Number), slot(u"server-size", Number)}},
        {u"Delete IIS Site", {slot(u"site-index", Number)}},
        {u"Control IIS Site", {slot(u"site-index", Number), slot(u"action", Choice)}},
        {u"Create Virtual Folder",
         {translated(u"folder", Path), slot(u"physical-path", Path), slot(u"access-source", Boolean),
          slot(u"access-read", Boolean), slot(u"access-write", Boolean), slot(u"browsing", Boolean),
          slot(u"log-visits", Boolean), slot(u"indexed", Boolean), slot(u"isolation", Path),
          slot(u"execute", Path), slot(u"default-doc-enabled", Boolean), translated(u"default-docs", Path),
          translated(u"footer", Path), slot(u"anonymous", Boolean), slot(u"windows-auth", Boolean),
          slot(u"basic-auth", Boolean), slot(u"mime-types", List), slot(u"site-index", Number)}},
        {u"Delete Virtual Folder", {slot(u"site-index", Number), slot(u"folder", Path)}},
        {u"Get IIS Site List", {slot(u"result", Variable)}, {require_declare(1)}},
        {u"Get IIS Site Index", {translated(u"site", Path), slot(u"result", Variable)}, {require_declare(2)}},
        // The compiler checks parameter 1 although the result lands in parameter 6; kept as compiled.
        {u"Get IIS Property", iis_property_slots(slot(u"result", Variable)), {require_declare(1)}},
        {u"Set IIS Property", iis_property_slots(slot(u"value", Path))},
        {u"IIS Anonymous User", {slot(u"result", Variable)}, {require_declare(1)}},

        {u"Remove Assemblies", {}},

        // Shares and access control.
        {u"Create Share", generic_slots()},
        {u"Set Access Control", generic_slots()},
        {u"Delete Share", generic_slots()},
    };
    std::vector<StatementInfo> all;
    all.reserve(rows.size());
    for (Row& row : rows) all.push_back({row.name, std::move(row.slots), std::move(row.variables), row.change});
    return all;
}

}  // namespace

const std::vector<StatementInfo>& statement_catalogue() {
    static const std::vector<StatementInfo> catalogue = build_catalogue();
    return catalogue;
}

int slot_number(std::u16string_view statement, std::u16string_view slot) {
    if (const StatementInfo* info = find_statement(statement))
        for (size_t i = 0; i < info->slots.size(); ++i)
            if (info->slots[i].name == slot) return static_cast<int>(i) + 1;
    throw std::logic_error("the statement catalogue has no slot '" + to_utf8(slot) + "' of '" + to_utf8(statement) + "'");
}

const StatementInfo* find_statement(std::u16string_view name) {
    // Built once; the names point into the catalogue, which lives as long.
    static const std::unordered_map<std::u16string_view, const StatementInfo*> index = [] {
        std::unordered_map<std::u16string_view, const StatementInfo*> map;
        for (const StatementInfo& info : statement_catalogue()) map.emplace(info.name, &info);
        return map;
    }();
    auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

int translation_slot(const StatementInfo& statement, int parameter) {
    if (parameter < 1 || size_t(parameter) > statement.slots.size() || !statement.slots[parameter - 1].translatable) return 0;
    int position = 0;
    for (int i = 0; i < parameter; ++i)
        if (statement.slots[i].translatable) ++position;
    return position;
}

int parameter_number(std::u16string_view statement, std::u16string_view slot) {
    if (const StatementInfo* info = find_statement(statement))
        for (size_t i = 0; i < info->slots.size(); ++i)
            if (info->slots[i].name == slot) return static_cast<int>(i) + 1;
    throw std::logic_error("the statement catalogue has no slot '" + to_utf8(slot) + "'");
}

}  // namespace kv::script
