/*
 * Holds the statement catalogue: for every script statement, its name, parameter slots, variable
 * checks, change entry with package properties and texts, carrier, flow kind, compile rule and
 * build role. The catalogue is built once on first use and never changed afterwards, so pointers
 * and references into it stay valid. Rows are written as Row values, whose defaults let a row stop
 * after its last meaningful field, then moved into StatementInfo. The lookups work on that table:
 * statements by name, slot names to 1-based parameter numbers, choice texts to codes, translation
 * positions, and the flow kinds that the block scans use to pair openers with closers.
 */
#include "script/catalogue.h"

#include "base/text.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace kv::script {

namespace {

using enum SlotKind;
using enum Carrier;
// Rows write Skip for a statement that records no change.
constexpr auto Skip = ChangeEntry::Skip;
using Rule = CompileRule;

// A slot that is not translated and lists no choices; the remaining Slot fields keep their
// defaults.
constexpr Slot slot(std::u16string_view name, SlotKind kind) { return {name, kind, false}; }

// The codes of the choice slots, with the names authors write for them.
constexpr ChoiceValue k_operators[] = {
    {u"0", u"equals", u"="}, {u"1", u"contains"}, {u"2", u"greater", u">"}, {u"3", u"contains-ignore-case"},
    {u"4", u"equals-ignore-case"}, {u"5", u"defined"}, {u"6", u"version-greater"},
};
// Used through choice_with_option, so a show mode may carry an option after "|". Codes are matched
// exactly; names are matched without regard to ASCII case.
constexpr ChoiceValue k_shortcut_show[] = {{u"0", u"normal"}, {u"1", u"maximized"}, {u"2", u"minimized"}};
// find_choice on "Warning" matches no code, then matches the name "warning" ignoring case and
// returns code "2".
constexpr ChoiceValue k_box_icons[] = {{u"0", u"information"}, {u"1", u"question"}, {u"2", u"warning"}, {u"3", u"error"}};
// Six button sets with codes 0 to 5; "yes-no" finds code "4".
constexpr ChoiceValue k_box_buttons[] = {
    {u"0", u"abort-retry-ignore"}, {u"1", u"ok"}, {u"2", u"ok-cancel"},
    {u"3", u"retry-cancel"},       {u"4", u"yes-no"}, {u"5", u"yes-no-cancel"},
};
// Each table belongs to its own slots, so the same name can stand for different codes: "warning"
// is "1" here but "2" for message boxes.
constexpr ChoiceValue k_balloon_icons[] = {{u"0", u"information"}, {u"1", u"warning"}, {u"2", u"error"}};
// Only "10" changes anything: the written value gets no undo element.
constexpr ChoiceValue k_registry_options[] = {{u"0", u"undo"}, {u"10", u"no-undo"}};
// Used plain by Read, Check and Find All Registry, and with an option after "|" by Delete
// Registry.
constexpr ChoiceValue k_roots[] = {
    {u"0", u"HKCR"}, {u"1", u"HKCU"}, {u"2", u"HKLM"}, {u"3", u"HKU"}, {u"4", u"HKCC"},
};
// "Write Registry" takes root 4 as HKLM for all users, else HKCU.
constexpr ChoiceValue k_write_roots[] = {
    {u"0", u"HKCR"}, {u"1", u"HKCU"}, {u"2", u"HKLM"}, {u"3", u"HKU"}, {u"4", u"per-user-or-machine"},
};
// Read only when "is-string" is false: a truth for INTEGER, else the type name itself.
constexpr ChoiceValue k_registry_types[] = {
    {u"STRING", u"STRING"}, {u"INTEGER", u"INTEGER"}, {u"EXPANDSTRING", u"EXPANDSTRING"}, {u"APPEND", u"APPEND"},
    {u"PREPEND", u"PREPEND"}, {u"BINARY", u"BINARY"}, {u"TRUE", u"TRUE"}, {u"FALSE", u"FALSE"},
};
// Five operations with codes 0 to 4 in list order. "delete" is "2", as it is for environment modes
// and service operations.
constexpr ChoiceValue k_ini_operations[] = {
    {u"0", u"write"}, {u"1", u"write-if-absent"}, {u"2", u"delete"}, {u"3", u"add-to-list"}, {u"4", u"remove-from-list"},
};
constexpr ChoiceValue k_xml_formats[] = {{u"0", u"as-loaded"}, {u"1", u"flat"}, {u"2", u"indented"}};
// Codes start at 1. No value has code "0", so find_choice returns nullptr for it, while "update"
// finds "1".
constexpr ChoiceValue k_xml_operations[] = {{u"1", u"update"}, {u"2", u"add"}, {u"3", u"delete"}, {u"4", u"remove-attributes"}};
constexpr ChoiceValue k_environment_modes[] = {{u"0", u"set"}, {u"1", u"set-if-absent"}, {u"2", u"delete"}};
constexpr ChoiceValue k_environment_combinations[] = {{u"0", u"prepend"}, {u"1", u"append"}, {u"2", u"replace"}};
constexpr ChoiceValue k_service_processes[] = {{u"0", u"own-process"}, {u"1", u"shared-process"}};
constexpr ChoiceValue k_service_starts[] = {{u"0", u"automatic"}, {u"1", u"on-demand"}, {u"2", u"disabled"}};
constexpr ChoiceValue k_service_errors[] = {{u"0", u"ignore"}, {u"1", u"normal"}, {u"2", u"severe"}};
constexpr ChoiceValue k_service_operations[] = {{u"0", u"start"}, {u"1", u"stop"}, {u"2", u"delete"}};
// Codes step by ten, unlike k_service_starts. "automatic" is "10" for Control Service but "0" for
// Install Service, and "0" here means unchanged.
constexpr ChoiceValue k_service_start_changes[] = {
    {u"0", u"unchanged"}, {u"10", u"automatic"}, {u"20", u"on-demand"}, {u"30", u"disabled"},
};
constexpr ChoiceValue k_parse_modes[] = {
    {u"0", u"first"}, {u"1", u"last"}, {u"2", u"count-from-left"}, {u"3", u"count-from-right"},
};
constexpr ChoiceValue k_path_parts[] = {
    {u"0", u"file-name"}, {u"1", u"base-name"}, {u"2", u"extension"}, {u"3", u"folder"},
    {u"4", u"parent-folder"}, {u"5", u"drive"}, {u"6", u"collapsed"},
};
// Aliases are operator symbols and are compared exactly. "+" matches no code and no name, then
// matches the alias of "add", giving code "0".
constexpr ChoiceValue k_math_operations[] = {
    {u"0", u"add", u"+"},        {u"1", u"subtract", u"-"},   {u"2", u"multiply", u"*"},
    {u"3", u"divide", u"/"},     {u"4", u"remainder", u"%"},  {u"5", u"and"},
    {u"6", u"or"},               {u"7", u"xor"},              {u"8", u"shift-left", u"<<"},
    {u"9", u"shift-right", u">>"}, {u"10", u"not"},           {u"11", u"character-code"},
    {u"12", u"character"},       {u"13", u"randomize"},       {u"14", u"set-random-state"},
    {u"15", u"random"},
};
constexpr ChoiceValue k_xpath_returns[] = {{u"0", u"xml"}, {u"1", u"name"}, {u"2", u"value"}, {u"3", u"text"}};
// Thirty folders with codes 0 to 29; "none" is the last.
constexpr ChoiceValue k_folders[] = {
    {u"0", u"cookies"},          {u"1", u"history"},         {u"2", u"documents"},
    {u"3", u"favorites"},        {u"4", u"music"},           {u"5", u"pictures"},
    {u"6", u"video"},            {u"7", u"network-shortcuts"}, {u"8", u"printer-shortcuts"},
    {u"9", u"boot"},             {u"10", u"cd-drive"},       {u"11", u"administrative-tools"},
    {u"12", u"start-menu"},      {u"13", u"startup"},        {u"14", u"programs"},
    {u"15", u"application-data"}, {u"16", u"cd-burning"},    {u"17", u"desktop"},
    {u"18", u"fonts"},           {u"19", u"profile"},        {u"20", u"program-files"},
    {u"21", u"recent"},          {u"22", u"send-to"},        {u"23", u"system"},
    {u"24", u"templates"},       {u"25", u"windows"},        {u"26", u"quick-launch"},
    {u"27", u"web-root"},        {u"28", u"local-application-data"}, {u"29", u"none"},
};
// Differs from the shortcut show modes: here "minimized" is "3", while for shortcuts it is "2".
constexpr ChoiceValue k_program_show[] = {
    {u"0", u"normal"}, {u"1", u"hidden"}, {u"2", u"maximized"}, {u"3", u"minimized"}, {u"4", u"minimized-inactive"},
};
constexpr ChoiceValue k_restore_kinds[] = {
    {u"0", u"application-install"}, {u"1", u"modify-settings"}, {u"2", u"application-uninstall"}, {u"3", u"driver-install"},
};
constexpr ChoiceValue k_site_actions[] = {{u"0", u"start"}, {u"1", u"stop"}, {u"2", u"pause"}, {u"3", u"continue"}};
// "Get System Settings" reads 95 facts by number.
constexpr int k_last_system_fact = 94;

// An untranslated choice slot limited to its listed values.
constexpr Slot choice(std::u16string_view name, std::span<const ChoiceValue> choices) {
    return {name, Choice, false, choices};
}
// A choice whose code may be followed by "|" and an option ("2|SERVER", "0|7X").
constexpr Slot choice_with_option(std::u16string_view name, std::span<const ChoiceValue> choices) {
    // The -1 keeps is_unnamed_code from accepting bare numbers, so only listed codes count. The
    // final true marks the slot as taking "|" and an option.
    return {name, Choice, false, choices, -1, true};
}

// A slot whose text is first replaced by its translation for the statement and slot.
constexpr Slot translated(std::u16string_view name, SlotKind kind) { return {name, kind, true}; }

// Slot numbers are 1-based parameter numbers. declare(5) on MessageBox names its fifth slot,
// "result".
constexpr VariableRule require_declare(int slot) { return {slot, VariableCheck::RequireDeclare}; }
constexpr VariableRule declare(int slot) { return {slot, VariableCheck::Declare}; }
// The check that Replace String, Convert Case, Convert Path and Extract Path apply to their first
// slot, the variable they change.
constexpr VariableRule defined(int slot) { return {slot, VariableCheck::Defined}; }

// The four condition statements share their parameters; the variable and the compared value
// are translated with the statement's identifier, the operator and the negation are not.
std::vector<Slot> condition_slots() {
    // Shared by If, Else If, While and Until. Only the variable and the value are translated, so
    // translation_slot gives 1 for parameter 1 and 2 for parameter 3.
    return {translated(u"variable", Variable), choice(u"operator", k_operators),
            translated(u"value", Expression), slot(u"negate", Boolean)};
}

// Nothing specifies what these statements read, so an author gets numbered text slots; ten is
// more than any comparable system statement uses, so decompiling a setup loses nothing.
std::vector<Slot> generic_slots() {
    // Ten untranslated text slots, each named after its parameter number.
    return {slot(u"parameter-1", Text), slot(u"parameter-2", Text), slot(u"parameter-3", Text),
            slot(u"parameter-4", Text), slot(u"parameter-5", Text), slot(u"parameter-6", Text),
            slot(u"parameter-7", Text), slot(u"parameter-8", Text), slot(u"parameter-9", Text),
            slot(u"parameter-10", Text)};
}

// The advertised variants only switch on their package entries and hand the same translated
// texts to the package as their plain counterparts, so they share their parameters.
std::vector<Slot> shortcut_slots() {
    // Nine slots. The translated name and description are parameters 2 and 4, so their translation
    // positions are 1 and 2.
    return {slot(u"target", Path),          translated(u"name", Text),
            slot(u"folder", Path),          translated(u"description", Text),
            slot(u"arguments", Text),       slot(u"working-folder", Path),
            slot(u"icon-file", Path),       slot(u"icon-index", Text),
            choice_with_option(u"show-mode", k_shortcut_show)};
}

std::vector<Slot> file_type_slots() {
    // The identifier and the description are translated although their kind is Path; extensions
    // and verbs are lists.
    return {translated(u"identifier", Path), slot(u"program", Path), translated(u"description", Path),
            slot(u"icon-file", Path),        slot(u"icon-index", Path), slot(u"extensions", List),
            slot(u"verbs", List)};
}

std::vector<Slot> iis_property_slots(Slot last) {
    // Only the sixth slot differs: Get IIS Property passes a result variable there, Set IIS
    // Property a value path.
    return {slot(u"site-level", Boolean), slot(u"unused-2", Text), slot(u"site-index", Text),
            slot(u"folder", Path),        slot(u"property", Path), last};
}

// A statement's change entry with what it hands the installation package under the Windows
// Installer engine; a plain ChangeEntry hands nothing.
struct Change {
    // Not explicit, so a bare ChangeEntry written in a row converts to a Change that hands the
    // package nothing.
    Change(ChangeEntry entry) : entry(entry) {}
    Change(ChangeEntry entry, std::vector<PackageProperty> properties, PackageTexts texts)
        : entry(entry), properties(std::move(properties)), texts(texts) {}
    ChangeEntry entry;
    // Empty unless the row came from recorded or the three-argument constructor.
    std::vector<PackageProperty> properties = {};
    PackageTexts texts = PackageTexts::None;
};

// A recorded change statement with its package properties, in their order.
Change recorded(std::vector<PackageProperty> properties, PackageTexts texts = PackageTexts::None) {
    // Pending marks the change as recorded; the properties reach StatementInfo in the order
    // written.
    return {ChangeEntry::Pending, std::move(properties), texts};
}

// One catalogue line; unlike StatementInfo it lets a statement without compile rules leave
// them out. The carrier comes first so that a statement that gains a handler changes one word.
struct Row {
    // The trailing fields have defaults, so a row may stop after its slots, as "Hide Dialog" does.
    // Adding a field anywhere but the end would shift every later value in the rows, since rows
    // fill fields by position.
    Carrier carrier;
    std::u16string_view name;
    // Parameters in order; a slot's index plus one is its parameter number everywhere in the
    // lookups below.
    std::vector<Slot> slots;
    std::vector<VariableRule> variables = {};
    Change change = ChangeEntry::Skip;
    // Only rows that name a flow take part in block and loop scans; the others stay Flow::None.
    Flow flow = Flow::None;
    CompileRule rule = CompileRule::None;
    BuildRole build = BuildRole::None;
};

// Builds the rows as a local vector and moves their parts out; statement_catalogue calls it once.
std::vector<StatementInfo> build_catalogue() {
    // For rows that record a change but hand the package no properties, such as "Install Assembly"
    // and "Install Service".
    constexpr auto pending = ChangeEntry::Pending;
    using enum PackageValue;
    // Row order is the catalogue order that catalogue_index reports, so moving or inserting a row
    // shifts the index of every row after it. Each row lists carrier, name, slots, variable rules,
    // change, flow, compile rule and build role, in that order.
    std::vector<Row> rows = {
        // Blocks, loops, labels, assignment and the end of the script.
        {Interpreter, u"If", condition_slots(), {}, Skip, Flow::If, Rule::Condition},
        {Interpreter, u"Else If", condition_slots(), {}, Skip, Flow::ElseIf, Rule::Condition},
        {Interpreter, u"Else", {}, {}, Skip, Flow::Else},
        {Interpreter, u"End", {}, {}, Skip, Flow::End},
        {Interpreter, u"While", condition_slots(), {}, Skip, Flow::While, Rule::Condition},
        {Interpreter, u"Wend", {}, {}, Skip, Flow::Wend},
        {Interpreter, u"Repeat", {}, {}, Skip, Flow::Repeat},
        {Interpreter, u"Until", condition_slots(), {}, Skip, Flow::Until, Rule::Condition},
        {Interpreter, u"For Each", {slot(u"variable", Variable), slot(u"separator", Text), slot(u"list", List)}, {}, Skip, Flow::ForEach,
         Rule::LoopVariable},
        {Interpreter, u"Next", {}, {}, Skip, Flow::Next, Rule::LoopVariableEnd},
        {Interpreter, u"Break", {}, {}, Skip, Flow::Break},
        {Interpreter, u"Continue", {}, {}, Skip, Flow::Continue},
        {Interpreter, u"Label", {slot(u"label", Text)}, {}, Skip, Flow::Label},
        {Interpreter, u"GoTo Label", {slot(u"label", Text)}, {}, Skip, Flow::GoToLabel, Rule::LabelTarget},
        {Interpreter, u"Comment", {}, {}, Skip, Flow::Comment},
        {Interpreter, u"Ignore", {}, {}, Skip, Flow::Ignore},
        {Interpreter, u"Set Variable", {slot(u"variable", Variable), translated(u"value", Text)}, {}, Skip, Flow::SetVariable,
         Rule::Assignment},
        {Interpreter, u"Terminate Install", {}, {}, Skip, Flow::TerminateInstall},
        {Interpreter, u"Terminate with Exit Code", {slot(u"exit-code", Number)}, {}, Skip, Flow::TerminateWithExitCode},
        {Interpreter, u"Reboot Computer", {}, {}, Skip, Flow::RebootComputer},
        {Interpreter, u"Reboot and Resume", {}, {}, Skip, Flow::RebootAndResume},
        {Interpreter, u"Reboot and Login", {}, {}, Skip, Flow::RebootAndLogin},
        {Handler, u"Evaluate Expression", {slot(u"expression", Expression), slot(u"result", Variable)}, {}, Skip, Flow::None,
         Rule::Expression},
        {Handler, u"Localization Variable", {slot(u"variable", Variable), translated(u"text", Text)},
         {require_declare(1)}, Skip, Flow::None, Rule::None, BuildRole::TextByVariable},
        {Handler, u"Transform Instance", {}},

        // Dialogs, message boxes and the tray.
        {Handler, u"Display Dialog",
         {slot(u"dialog", Text), slot(u"result", Variable), slot(u"modal", Boolean),
          slot(u"skip-variable", Variable), slot(u"unused-5", Text), slot(u"skip-value", Boolean)},
         {}, Skip, Flow::Dialog, Rule::Dialog},
        {Handler, u"Hide Dialog", {}},
        {Interpreter, u"Wizard Loop", {}, {}, Skip, Flow::WizardLoop},
        {Handler, u"MessageBox",
         {translated(u"caption", Text), translated(u"text", Text), choice(u"icon", k_box_icons),
          choice(u"buttons", k_box_buttons), slot(u"result", Variable)},
         {declare(5)}},
        {Handler, u"MessageBalloon",
         {translated(u"title", Text), translated(u"text", Text), choice(u"icon", k_balloon_icons),
          slot(u"timeout", Number)}},
        // Each slot acts only when it is exactly "TRUE".
        {Handler, u"System Tray",
         {slot(u"hide-to-tray", Boolean), slot(u"show-icon", Boolean), slot(u"restore", Boolean),
          slot(u"remove-icon", Boolean)}},

        // Components and features.
        {Handler, u"Define Component",
         {translated(u"component", Text), slot(u"selected", Boolean), translated(u"description", Text)}},
        {Handler, u"Delete Component", {translated(u"component", Text)}},
        {Handler, u"Get Component State", {translated(u"component", Text), slot(u"result", Variable)},
         {require_declare(2)}},
        {Handler, u"Get Component Space", {translated(u"component", Text), slot(u"result", Variable)},
         {require_declare(2)}},
        {Handler, u"Set Component State", {translated(u"component", Text), slot(u"selected", Boolean)}},
        {Handler, u"Set Component Space", {translated(u"component", Text), slot(u"size", Number)}},
        {Handler, u"Set Component Choice", {translated(u"component", Text), slot(u"changeable", Boolean)}},
        {Handler, u"Set Component Visibility", {translated(u"component", Text), slot(u"visible", Boolean)}},
        {Handler, u"Save Feature Selections", {slot(u"file", Text)}},
        {Handler, u"Load Feature Selections", {slot(u"file", Text)}},

        // Recorded changes and the statements that act at once beside them.
        {Handler, u"Write Registry",
         {choice(u"option", k_registry_options), choice_with_option(u"root", k_write_roots), slot(u"key", Path),
          slot(u"value-name", Path), slot(u"data", Path), slot(u"is-string", Boolean), choice(u"type", k_registry_types)},
         {}, recorded({{u"key", WhenReferenced}, {u"value-name", WhenReferenced}, {u"data", WhenReferenced}})},
        {Handler, u"Delete Registry",
         {choice_with_option(u"root", k_roots), slot(u"key", Path), slot(u"value-name", Path), slot(u"whole-key", Boolean)}},
        {Handler, u"Create File Type", file_type_slots(), {},
         recorded({{u"identifier"}, {u"program"}, {u"description"}, {u"icon-file"}, {u"icon-index"}}, PackageTexts::FileType)},
        {Handler, u"Advertised File Type", file_type_slots(), {}, recorded({}, PackageTexts::FileType)},
        {Handler, u"Create Folder", {slot(u"folder", Path)}, {}, recorded({{u"folder"}})},
        {Handler, u"Create Shortcut", shortcut_slots(), {},
         recorded({{u"folder", BeforeOption}, {u"target", BeforeOption}, {u"arguments"}, {u"working-folder", BeforeOption}},
                  PackageTexts::Shortcut)},
        {Handler, u"Advertised Shortcut", shortcut_slots(), {}, recorded({}, PackageTexts::Shortcut)},
        {Handler, u"Copy/Move Local Files",
         {slot(u"source", Path), slot(u"mask", Text), slot(u"destination", Path), slot(u"new-name", Path),
          slot(u"copy", Boolean), slot(u"subfolders", Text)},
         {}, recorded({{u"source"}, {u"destination"}})},
        // Only the compiler reads the two modes: at least one of them must be true.
        {Handler, u"Delete Files",
         {slot(u"folder", Path), slot(u"mask", Text), slot(u"delete-mode-1", Boolean),
          slot(u"delete-mode-2", Boolean)},
         {}, recorded({{u"folder"}}), Flow::None, Rule::DeleteModes},
        {Handler, u"Edit INI File",
         {slot(u"folder", Path), slot(u"file", Text), choice(u"operation", k_ini_operations), slot(u"section", Text),
          slot(u"key", Text), slot(u"value", Text)},
         {}, recorded({{u"folder"}, {u"section"}, {u"key"}, {u"value"}})},
        {Handler, u"Edit XML File",
         {slot(u"file", Path), slot(u"encoding", Text), choice(u"format", k_xml_formats), slot(u"element-path", Path),
          slot(u"text", Text), slot(u"attributes", List), choice(u"operation", k_xml_operations),
          slot(u"all-matches", Boolean), slot(u"preserve-space", Boolean), slot(u"backup", Boolean)}},
        {Handler, u"Set Environment",
         {slot(u"name", Text), slot(u"value", Text), choice(u"mode", k_environment_modes), choice(u"combination", k_environment_combinations),
          slot(u"undo-on-uninstall", Boolean), slot(u"system-wide", Boolean)},
         {}, recorded({{u"value"}})},
        {Handler, u"Install Files",
         {slot(u"source", Text), slot(u"unused-2", Text), slot(u"target", Path), slot(u"read-only", Boolean),
          slot(u"hidden", Boolean), slot(u"system", Boolean), slot(u"fail-on-skip", Boolean),
          slot(u"unused-8", Text), slot(u"register", Boolean), slot(u"shared", Boolean),
          slot(u"permanent", Boolean), slot(u"only-if-absent", Boolean)},
         {}, recorded({{u"target"}}), Flow::None, Rule::InstallTarget, BuildRole::PackedSources},
        {Handler, u"Set 64 Bit Mode", {slot(u"win32", Boolean), slot(u"ia64", Boolean), slot(u"x64", Boolean)}},
        {Handler, u"Is MSI Setup Installed", {slot(u"product-code", Guid), slot(u"result", Variable)},
         {require_declare(2)}},
        {Handler, u"Register Library", {slot(u"library", Path), slot(u"register", Boolean), slot(u"result", Variable)},
         {declare(3)}},
        // Parameter 1 is read only by the build.
        {Handler, u"Install Assembly", {slot(u"unused-1", Text), slot(u"global-cache", Boolean), slot(u"target", Path)},
         {}, pending},
        {Handler, u"Install Service",
         {slot(u"source", Text), slot(u"target", Path), slot(u"unused-3", Text),
          translated(u"service-name", Text), translated(u"display-name", Text),
          translated(u"description", Text), choice(u"process-kind", k_service_processes), slot(u"interactive", Boolean),
          translated(u"load-order-group", Text), translated(u"dependencies", List),
          choice(u"start-kind", k_service_starts), choice(u"error-control", k_service_errors), slot(u"account", Text),
          slot(u"password", Text), slot(u"arguments", Text)},
         {}, pending},
        {Handler, u"Control Service",
         {translated(u"service-name", Text), slot(u"start-argument", Path), choice(u"operation", k_service_operations),
          choice(u"start-kind", k_service_start_changes), slot(u"wait", Boolean)},
         {}, pending},
        // Parameters 2, 3 and 5 are read only by the build.
        {Handler, u"Install ODBC Driver",
         {slot(u"driver", Text), slot(u"unused-2", Text), slot(u"unused-3", Text), slot(u"target", Path),
          slot(u"unused-5", Text), slot(u"attributes", Text)},
         {}, pending},
        {Handler, u"Create ODBC DSN",
         {slot(u"name", Text), slot(u"driver", Text), slot(u"system", Boolean), slot(u"attributes", Text)},
         {}, pending},
        {Handler, u"Apply Changes",
         {slot(u"progress-dialog", Text), slot(u"result", Variable), slot(u"install", Boolean),
          slot(u"uninstall", Boolean)},
         {declare(2)}, Skip, Flow::None, Rule::None, BuildRole::RunsChanges},
        {Handler, u"Apply Patch", {slot(u"result", Variable)}, {declare(1)}, Skip, Flow::None, Rule::None,
         BuildRole::RunsChanges},

        // Media and archives.
        {None, u"Web Media Block", {slot(u"name", Text), slot(u"urls", List)}, {}, Skip, Flow::None, Rule::DownloadBlock},
        {Handler, u"Extract 7Zip Archive",
         {slot(u"archive", Path), slot(u"destination", Path), slot(u"result", Variable),
          slot(u"password", Text), slot(u"overwrite", Boolean), slot(u"flat", Boolean)},
         {declare(3)}},
        {Handler, u"Compress 7Zip Archive",
         {slot(u"archive", Path), slot(u"password", Text), slot(u"files", List), slot(u"excluded", List),
          slot(u"level", Number), slot(u"base-folder", Text), slot(u"add-only", Boolean),
          slot(u"update", Boolean), slot(u"new-archive", Boolean), slot(u"result", Variable)},
         {declare(10)}},
        {Handler, u"Delete 7Zip Archive",
         {slot(u"archive", Path), slot(u"password", Text), slot(u"entries", List), slot(u"result", Variable)},
         {declare(4)}},
        {Handler, u"Test 7Zip Archive", {slot(u"archive", Path), slot(u"password", Text), slot(u"result", Variable)},
         {declare(3)}},
        {Handler, u"List 7Zip Archive", {slot(u"archive", Path), slot(u"password", Text), slot(u"result", Variable)},
         {declare(3)}},

        // Texts and numbers.
        {Handler, u"Parse String",
         {slot(u"source", Path), slot(u"delimiter", Path), slot(u"left", Variable), slot(u"right", Variable),
          choice(u"mode", k_parse_modes), slot(u"trim", Boolean), slot(u"ignore-case", Boolean)},
         {}, Skip, Flow::None, Rule::Split},
        {Handler, u"Replace String",
         {slot(u"variable", Variable), slot(u"find", Text), slot(u"replacement", Text),
          slot(u"ignore-case", Boolean), slot(u"all", Boolean)},
         {defined(1)}},
        {Handler, u"Convert Case", {slot(u"variable", Variable), slot(u"upper", Boolean)}, {defined(1)}},
        {Handler, u"Convert Path", {slot(u"variable", Variable), slot(u"short", Boolean)}, {defined(1)}},
        {Handler, u"Extract Path", {slot(u"variable", Variable), choice(u"part", k_path_parts)}, {defined(1)}},
        // Operation 11 reads `a` as a text, so `a` is not a number slot.
        {Handler, u"Mathematics",
         {slot(u"a", Text), slot(u"b", Number), choice(u"operation", k_math_operations), slot(u"result", Variable)},
         {}, Skip, Flow::None, Rule::Arithmetic},

        // Files and text files.
        {Handler, u"Read from Text File", {slot(u"file", Path), slot(u"result", Variable), slot(u"at-end", Variable)},
         {require_declare(2), declare(3)}},
        {Handler, u"Write to Text File", {slot(u"file", Path), slot(u"text", Text), slot(u"insert-first", Boolean)}},
        {Handler, u"Find All Files",
         {slot(u"mask", Path), slot(u"subfolders", Boolean), slot(u"folders", Boolean), slot(u"result", Variable)},
         {require_declare(4)}},
        {Handler, u"Does File/Folder Exist", {slot(u"result", Variable), slot(u"path", Path), slot(u"is-file", Boolean)},
         {require_declare(1)}},
        {Handler, u"Check Disk Space", {slot(u"result", Variable), slot(u"path", Path), slot(u"free-space", Boolean)},
         {require_declare(1)}},
        {Handler, u"Get Temporary File", {slot(u"result", Variable)}, {require_declare(1)}},
        {Handler, u"Get File Version", {slot(u"file", Path), slot(u"result", Variable)}, {require_declare(2)}},
        {Handler, u"Check File Version",
         {slot(u"result", Variable), slot(u"file", Path), slot(u"compare-file", Boolean),
          slot(u"other-file", Path), slot(u"version", Text)},
         {require_declare(1)}},
        {Handler, u"Delete Files Recursive", {slot(u"mask", Path)}},

        // Settings files, registry and environment queries.
        {Handler, u"Get INI File Settings",
         {slot(u"result", Variable), slot(u"file", Path), slot(u"section", Path), slot(u"key", Path)},
         {require_declare(1)}},
        {Handler, u"Get XML File Settings",
         {slot(u"result", Variable), slot(u"file", Path), slot(u"element-path", Path), slot(u"attribute", Text)},
         {require_declare(1)}},
        {Handler, u"Evaluate XPath Query",
         {slot(u"file", Path), slot(u"query", Path), slot(u"result", Variable), choice(u"return", k_xpath_returns)},
         {require_declare(3)}},
        {Handler, u"Read Registry",
         {slot(u"result", Variable), choice(u"root", k_roots), slot(u"key", Path), slot(u"value-name", Path)},
         {}, Skip, Flow::None, Rule::RegistryResult},
        {Handler, u"Check Registry",
         {slot(u"result", Variable), choice(u"root", k_roots), slot(u"key", Path), slot(u"value-name", Path)},
         {}, Skip, Flow::None, Rule::RegistryResult},
        {Handler, u"Find All Registry",
         {slot(u"result", Variable), choice(u"root", k_roots), slot(u"key", Path), slot(u"subkeys", Boolean)},
         {require_declare(1)}},
        {Handler, u"Get Environment", {slot(u"name", Text), slot(u"result", Variable)}, {require_declare(2)}},

        // System facts.
        {Handler, u"Get System Settings", {slot(u"result", Variable), {u"fact", Choice, false, {}, k_last_system_fact}}, {require_declare(1)}},
        {Handler, u"Get OS or SP Level", {slot(u"result", Variable), slot(u"edition", Boolean)}, {require_declare(1)}},
        {Handler, u"Get Folder Location", {slot(u"result", Variable), choice(u"folder", k_folders), slot(u"common", Boolean)},
         {require_declare(1)}},

        // Programs.
        // Parameter 4 is the wait flag, yet the compiler declares it as a variable; kept as compiled.
        {Handler, u"Run Program",
         {slot(u"program", Path), slot(u"hidden", Boolean), slot(u"arguments", Path), slot(u"wait", Boolean),
          slot(u"result", Variable)},
         {declare(4)}},
        {Handler, u"Run Program As",
         {slot(u"program", Path), slot(u"working-folder", Path), slot(u"arguments", Path),
          choice(u"show-mode", k_program_show), slot(u"user", Path), slot(u"password", Path), slot(u"domain", Path),
          slot(u"result", Variable), slot(u"wait", Boolean), slot(u"environment", Path)},
         {declare(8)}},
        {Handler, u"Run Light Mode Setup",
         {slot(u"payload", Path), slot(u"result", Variable), slot(u"arguments", Path), slot(u"wait", Boolean)},
         {declare(2)}},
        {Handler, u"Terminate Process", {slot(u"program", Text), slot(u"result", Variable)}, {declare(2)}},
        {Handler, u"Terminate Program", {slot(u"title", Path), slot(u"class", Path)}},
        {Handler, u"Check Process", {slot(u"program", Text), slot(u"result", Variable)}, {require_declare(2)}},

        // Accounts and groups.
        {None, u"Create User",
         {slot(u"user", Text), translated(u"full-name", Text), translated(u"description", Text),
          slot(u"password", Text), slot(u"fixed-password", Boolean), slot(u"never-expires", Boolean),
          slot(u"disabled", Boolean), slot(u"computer", Text), translated(u"groups", List)}},
        {None, u"Delete User", {slot(u"user", Text), slot(u"computer", Text)}},
        {None, u"Create Group", {slot(u"group", Text), translated(u"description", Text), slot(u"computer", Text)}},
        {None, u"Delete Group", {slot(u"group", Text), slot(u"computer", Text)}},

        // Scheduled tasks.
        {None, u"Schedule Task",
         {translated(u"task", Path), slot(u"computer", Path), slot(u"at-startup", Boolean),
          slot(u"at-logon", Boolean), slot(u"at-time", Boolean), slot(u"day", Path), slot(u"start-time", Path),
          slot(u"only-if-online", Boolean), slot(u"flags", Path), slot(u"application", Path),
          slot(u"working-folder", Path), slot(u"arguments", Path), slot(u"user", Path),
          slot(u"password", Path)}},
        {None, u"Delete Scheduled Task", {translated(u"task", Path), slot(u"computer", Path)}},

        // .NET tools.
        {None, u"Generate Native Images", {slot(u"assembly", Text)}},
        {None, u"Run .NET Installer Class", {slot(u"assembly", Text), slot(u"install", Boolean)}},
        {None, u"Register Assembly", {slot(u"assembly", Text)}},

        // Restore points and services.
        {None, u"System Restore",
         {slot(u"begin", Boolean), slot(u"unused-2", Text), slot(u"result", Variable),
          translated(u"description", Text), choice(u"kind", k_restore_kinds), slot(u"sequence", Number),
          slot(u"remove", Boolean)},
         {}, Skip, Flow::None, Rule::RestorePoint},
        {None, u"Check Service", {slot(u"service", Text), slot(u"computer", Text), slot(u"result", Variable)},
         {require_declare(3)}},

        // Games Explorer and Media Center.
        {None, u"Create Games Explorer", {slot(u"definition-file", Path), slot(u"folder", Path)}},
        {None, u"Delete Games Explorer", {slot(u"definition-file", Path)}},
        {None, u"Create Media Center",
         {slot(u"command", Path), slot(u"context", Text), slot(u"image", Path), slot(u"application-id", Text),
          translated(u"title", Text)}},
        {None, u"Delete Media Center", {slot(u"application-id", Text)}},

        // Remote computers.
        {None, u"Check Computer", {slot(u"computer", Text), slot(u"result", Variable)}, {require_declare(2)}},
        {None, u"Find All Computers",
         {slot(u"result", Variable), slot(u"domain-controllers", Boolean), slot(u"user-domain", Boolean),
          slot(u"unused-4", Text), slot(u"container", Path), slot(u"server", Path)},
         {require_declare(1)}},
        {None, u"Remote Run Program",
         {slot(u"program", Path), slot(u"arguments", Path), slot(u"user", Path), slot(u"password", Path),
          slot(u"computer", Path), slot(u"result", Variable)},
         {declare(6)}},

        // Web server sites and virtual folders.
        {None, u"Create IIS Site",
         {translated(u"site", Path), slot(u"site-index", Path), slot(u"ip-address", Path),
          slot(u"host-header", Path), slot(u"port", Path), slot(u"secure-port", Path),
          slot(u"timeout", Number), slot(u"keep-alive", Boolean), slot(u"logging", Boolean),
          slot(u"enable-asp", Boolean), slot(u"enable-exe", Boolean), slot(u"unlimited", Boolean),
          slot(u"library-flag", Boolean), slot(u"max-connections", Number), slot(u"server-size", Number)}},
        {None, u"Delete IIS Site", {slot(u"site-index", Number)}},
        {None, u"Control IIS Site", {slot(u"site-index", Number), choice(u"action", k_site_actions)}},
        {None, u"Create Virtual Folder",
         {translated(u"folder", Path), slot(u"physical-path", Path), slot(u"access-source", Boolean),
          slot(u"access-read", Boolean), slot(u"access-write", Boolean), slot(u"browsing", Boolean),
          slot(u"log-visits", Boolean), slot(u"indexed", Boolean), slot(u"isolation", Path),
          slot(u"execute", Path), slot(u"default-doc-enabled", Boolean), translated(u"default-docs", Path),
          translated(u"footer", Path), slot(u"anonymous", Boolean), slot(u"windows-auth", Boolean),
          slot(u"basic-auth", Boolean), slot(u"mime-types", List), slot(u"site-index", Number)}},
        {None, u"Delete Virtual Folder", {slot(u"site-index", Number), slot(u"folder", Path)}},
        {None, u"Get IIS Site List", {slot(u"result", Variable)}, {require_declare(1)}},
        {None, u"Get IIS Site Index", {translated(u"site", Path), slot(u"result", Variable)}, {require_declare(2)}},
        // The compiler checks parameter 1 although the result lands in parameter 6; kept as compiled.
        {None, u"Get IIS Property", iis_property_slots(slot(u"result", Variable)), {require_declare(1)}},
        {None, u"Set IIS Property", iis_property_slots(slot(u"value", Path))},
        {None, u"IIS Anonymous User", {slot(u"result", Variable)}, {require_declare(1)}},

        {None, u"Remove Assemblies", {}},

        // Shares and access control.
        {None, u"Create Share", generic_slots()},
        {None, u"Set Access Control", generic_slots()},
        {None, u"Delete Share", generic_slots()},
    };
    std::vector<StatementInfo> all;
    all.reserve(rows.size());
    // The rows are discarded afterwards, so their vectors are moved rather than copied.
    for (Row& row : rows)
        all.push_back({row.name, std::move(row.slots), std::move(row.variables), row.change.entry,
                       std::move(row.change.properties), row.change.texts, row.carrier, row.flow, row.rule, row.build});
    return all;
}

}  // namespace

const std::vector<StatementInfo>& statement_catalogue() {
    // A function-local static, initialised once even when the first callers are concurrent, and
    // never modified afterwards, so references into it last for the rest of the program.
    static const std::vector<StatementInfo> catalogue = build_catalogue();
    return catalogue;
}

// A linear search over the statement's slots that returns the 1-based position: "result" of
// "Compress 7Zip Archive" is 10. An unknown statement or slot is a logic error and throws rather
// than returning a number.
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
        // emplace ignores a second entry with an equal key, so if two rows shared a name, only the
        // first would ever be found.
        for (const StatementInfo& info : statement_catalogue()) map.emplace(info.name, &info);
        return map;
    }();
    // An exact, case-sensitive match; a name the catalogue lacks gives nullptr.
    auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

namespace {

bool same_ascii_ignoring_case(std::u16string_view a, std::u16string_view b) {
    // Only a to z are folded, by subtracting 32 ('a', 97, becomes 'A', 65). Every other character,
    // non-ASCII letters included, must match exactly.
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

bool is_unnamed_code(const Slot& slot, std::u16string_view code) {
    // Accepts only plain decimal codes: empty text, more than four digits and leading zeros fail,
    // though "0" alone passes. Four digits bound the value at 9999, so the sum below cannot
    // overflow. A negative last_code allows no unnamed codes at all.
    if (slot.last_code < 0 || code.empty() || code.size() > 4 || (code.size() > 1 && code[0] == u'0')) return false;
    int value = 0;
    for (char16_t c : code) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    // For "Get System Settings", whose last code is 94, "94" passes, "95" fails, and "094" fails
    // on its leading zero.
    return value <= slot.last_code;
}

}  // namespace

// Two passes, so a code outranks a name: only when no code equals the text are names compared
// ignoring ASCII case, and aliases compared exactly. The pointer points into a static table; the
// result is nullptr when nothing matches, which is always the case for a slot with no listed
// choices.
const ChoiceValue* find_choice(const Slot& slot, std::u16string_view text) {
    for (const ChoiceValue& value : slot.choices)
        if (value.code == text) return &value;
    for (const ChoiceValue& value : slot.choices)
        if (same_ascii_ignoring_case(value.name, text) || (!value.alias.empty() && value.alias == text)) return &value;
    return nullptr;
}

// Unlike find_choice, names and aliases are not accepted: only a listed code or, failing that, a
// bare number up to the slot's last code. For "Get System Settings", only the range check can
// succeed.
bool is_choice_code(const Slot& slot, std::u16string_view code) {
    for (const ChoiceValue& value : slot.choices)
        if (value.code == code) return true;
    return is_unnamed_code(slot, code);
}

size_t catalogue_index(const StatementInfo& statement) {
    // A pointer difference from the first entry; meaningful only for a StatementInfo inside the
    // catalogue, such as one that find_statement returned, never for a copy.
    return static_cast<size_t>(&statement - statement_catalogue().data());
}

// One flow per name, at the same index. Names the catalogue lacks get Flow::None, so they neither
// open nor close anything for the block scans.
std::vector<Flow> statement_flows(const std::vector<std::u16string>& names) {
    std::vector<Flow> flows;
    flows.reserve(names.size());
    for (const std::u16string& name : names) {
        const StatementInfo* info = find_statement(name);
        flows.push_back(info ? info->flow : Flow::None);
    }
    return flows;
}

bool opens_loop(Flow flow) { return flow == Flow::While || flow == Flow::Repeat || flow == Flow::ForEach; }
bool closes_loop(Flow flow) { return flow == Flow::Wend || flow == Flow::Until || flow == Flow::Next; }
// Wizard Loop counts as a conditional, closed by End like If rather than by a loop closer.
bool opens_conditional(Flow flow) { return flow == Flow::If || flow == Flow::WizardLoop; }
bool opens_block(Flow flow) { return opens_conditional(flow) || opens_loop(flow); }
// Block closers: End for conditionals, plus the three loop closers.
bool closes_block(Flow flow) { return flow == Flow::End || closes_loop(flow); }

// Pairs each loop opener with its closer; anything that is not a loop opener gives Flow::None.
Flow loop_closer(Flow opener) {
    switch (opener) {
        case Flow::While: return Flow::Wend;
        case Flow::Repeat: return Flow::Until;
        case Flow::ForEach: return Flow::Next;
        default: return Flow::None;
    }
}

// The inverse pairing, which find_loop_opener relies on to step back over a nested loop; anything
// that is not a loop closer gives Flow::None.
Flow loop_opener(Flow closer) {
    switch (closer) {
        case Flow::Wend: return Flow::While;
        case Flow::Until: return Flow::Repeat;
        case Flow::Next: return Flow::ForEach;
        default: return Flow::None;
    }
}

// Counts the translatable slots from the first slot up to the parameter itself, giving its 1-based
// rank among them; returns 0 when the parameter is out of range or not translatable. For "Install
// Service", parameter 6 ("description") follows the translated parameters 4 and 5, so it is 3.
int translation_slot(const StatementInfo& statement, int parameter) {
    if (parameter < 1 || size_t(parameter) > statement.slots.size() || !statement.slots[parameter - 1].translatable) return 0;
    int position = 0;
    for (int i = 0; i < parameter; ++i)
        if (statement.slots[i].translatable) ++position;
    return position;
}

// Same search and result as slot_number. An unknown statement or slot throws, with a message that
// names only the slot.
int parameter_number(std::u16string_view statement, std::u16string_view slot) {
    if (const StatementInfo* info = find_statement(statement))
        for (size_t i = 0; i < info->slots.size(); ++i)
            if (info->slots[i].name == slot) return static_cast<int>(i) + 1;
    throw std::logic_error("the statement catalogue has no slot '" + to_utf8(slot) + "'");
}

}  // namespace kv::script
