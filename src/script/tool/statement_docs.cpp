// Writes docs/statements.md from the statement catalogue, so the author reference cannot drift
// from what the compiler, the interpreter and the builder read. The build runs it; the test
// statement_docs_current fails when the committed file differs, and the target
// update_statement_docs rewrites it. It fails when a statement has no description here or a
// description names no statement.
#include "script/catalogue.h"

#include <fstream>
#include <iostream>
#include <map>
#include <string>

using namespace kv::script;

namespace {

std::string narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';  // catalogue texts are ASCII
    return out;
}

const std::map<std::string, std::string, std::less<>> k_meanings = {
    {"If", "Opens a conditional block: runs it when the variable compares true with the value."},
    {"Else If", "A further branch of an If block, tested when no earlier branch ran."},
    {"Else", "The branch of an If block that runs when no condition held."},
    {"End", "Closes an If block or a Wizard Loop."},
    {"While", "Repeats its body up to Wend while the condition holds."},
    {"Wend", "Closes a While loop."},
    {"Repeat", "Opens a loop that runs until the condition of its Until holds."},
    {"Until", "Closes a Repeat loop; leaves it when the condition holds."},
    {"For Each", "Runs its body up to Next once per non-empty item of the list, cut at the separator."},
    {"Next", "Closes a For Each loop."},
    {"Break", "Leaves the innermost loop."},
    {"Continue", "Starts the next round of the innermost loop."},
    {"Label", "Marks a place that GoTo Label can jump to; only outside blocks."},
    {"GoTo Label", "Continues at the named Label."},
    {"Comment", "Does nothing."},
    {"Ignore", "Does nothing; passed over without dispatch."},
    {"Set Variable", "Assigns an expanded (and translated) value to a variable; `variable` may end in $ZELK$ZELK$TRUE to remember it for later runs."},
    {"Terminate Install", "Ends the script normally."},
    {"Terminate with Exit Code", "Ends the script with the given process exit code."},
    {"Reboot Computer", "Restarts Windows and ends the script."},
    {"Reboot and Resume", "Registers the setup to run once after the restart, then restarts Windows."},
    {"Reboot and Login", "Registers the setup to run at every login, then restarts Windows."},
    {"Evaluate Expression", "Stores TRUE, FALSE or ERROR for a boolean expression over quoted operands."},
    {"Localization Variable", "Stores a translatable text in a variable."},
    {"Transform Instance", "Gives the setup a new product and revision code for a further instance."},
    {"Display Dialog", "Shows a wizard dialog and stores NEXT, BACK, CANCEL, NOTMODAL or a button name."},
    {"Hide Dialog", "Hides the dialog shown without waiting."},
    {"Wizard Loop", "Opens a block of Display Dialog statements that Next and Back move through."},
    {"MessageBox", "Shows a message box and stores the button pressed (OK, CANCEL, YES ...)."},
    {"MessageBalloon", "Shows a balloon tip at the tray icon for 10 to 30 seconds."},
    {"System Tray", "Moves the wizard to the tray and back; each slot acts only when exactly TRUE."},
    {"Define Component", "Defines a component (feature) with its default selection and description."},
    {"Delete Component", "Marks a component as absent."},
    {"Get Component State", "Stores TRUE when the component is selected."},
    {"Get Component Space", "Stores the component's size in bytes, or the space the selection needs when `component` is empty."},
    {"Set Component State", "Selects or deselects a component."},
    {"Set Component Space", "Sets the size in bytes shown for a component."},
    {"Set Component Choice", "Lets the user change a component's selection, or fixes it."},
    {"Set Component Visibility", "Shows or hides a component in the component tree and list."},
    {"Save Feature Selections", "Writes the component selection to a file."},
    {"Load Feature Selections", "Merges a component selection saved earlier."},
    {"Write Registry", "Records a registry value to write; `root` is a digit, optionally followed by |computer."},
    {"Delete Registry", "Deletes a registry value or key at once."},
    {"Create File Type", "Records a file type with its extensions and verbs."},
    {"Advertised File Type", "Switches on an advertised file type of the installation package."},
    {"Create Folder", "Records a folder to create."},
    {"Create Shortcut", "Records a shortcut; several slots take |option after their value (pinning, run as administrator ...)."},
    {"Advertised Shortcut", "Switches on an advertised shortcut of the installation package."},
    {"Copy/Move Local Files", "Records a copy or move of files already on the machine."},
    {"Delete Files", "Records the deletion of the files matching a mask in a folder; at least one delete mode must be TRUE."},
    {"Edit INI File", "Records a change to a settings file (operation 0 to 4)."},
    {"Edit XML File", "Edits an element of an XML file at once (operation 1 update, 2 add, 3 delete, 4 remove attributes)."},
    {"Set Environment", "Records a change to an environment variable."},
    {"Install Files", "Records the files of its file block to install into the target folder."},
    {"Set 64 Bit Mode", "Chooses the registry view and file-system redirection for the statements that follow."},
    {"Is MSI Setup Installed", "Stores TRUE when the product code is installed."},
    {"Register Library", "Registers or unregisters a COM library at once."},
    {"Install Assembly", "Records .NET assemblies to install into a folder or the global assembly cache."},
    {"Install Service", "Records a Windows service to install."},
    {"Control Service", "Records starting, stopping or deleting a service, or changing its start kind."},
    {"Install ODBC Driver", "Records an ODBC driver to install; attributes are NAME=VALUE lines, variables written [NAME]."},
    {"Create ODBC DSN", "Records an ODBC data source; attributes are NAME=VALUE lines, variables written [NAME]."},
    {"Apply Changes", "Carries out the recorded changes and stores COMPLETE, REBOOT, CANCEL or ERROR."},
    {"Apply Patch", "Applies the setup's patch package through Windows Installer."},
    {"Web Media Block", "Selects the web media block that the following statements download from."},
    {"Extract 7Zip Archive", "Extracts an archive and stores SUCCESS or the error text."},
    {"Compress 7Zip Archive", "Adds files to an archive and stores SUCCESS or the error text."},
    {"Delete 7Zip Archive", "Removes entries from an archive and stores SUCCESS or the error text."},
    {"Test 7Zip Archive", "Tests an archive and stores SUCCESS or the error text."},
    {"List 7Zip Archive", "Stores the entry paths of an archive as a |-list."},
    {"Parse String", "Splits a text into a left and a right part by delimiter or position (mode 0 to 3)."},
    {"Replace String", "Replaces text inside a variable's value."},
    {"Convert Case", "Converts a variable's value to upper or lower case."},
    {"Convert Path", "Converts the path in a variable to its short or long form."},
    {"Extract Path", "Replaces the path in a variable by one of its parts (part 0 to 6)."},
    {"Mathematics", "Computes with 64-bit integers (operation 0 to 15) and stores the result."},
    {"Read from Text File", "Reads the next line of a file (or the rest, with a #READALL\\ prefix)."},
    {"Write to Text File", "Adds a line at the start or end of a text file."},
    {"Find All Files", "Stores the files (and folders) matching a mask as a |-list."},
    {"Does File/Folder Exist", "Stores TRUE when the file or folder exists."},
    {"Check Disk Space", "Stores the free or total bytes of the volume holding a path."},
    {"Get Temporary File", "Creates an empty temporary file and stores its path."},
    {"Get File Version", "Stores a file's version as four dotted numbers."},
    {"Check File Version", "Stores TRUE when the file's version compares as asked with another file or a version text."},
    {"Delete Files Recursive", "Deletes everything matching a mask below a folder, at once."},
    {"Get INI File Settings", "Stores a value from a settings file."},
    {"Get XML File Settings", "Stores element texts or attribute values from an XML file."},
    {"Evaluate XPath Query", "Stores the nodes an XPath query selects (return 0 XML, 1 name, 2 value, 3 text)."},
    {"Read Registry", "Stores a registry value, or empty when it cannot be read; `result` may be NAME|computer."},
    {"Check Registry", "Stores a registry value, or a marker such as NO$KEY; `result` may be NAME|computer."},
    {"Find All Registry", "Stores the subkeys or value names of a key as a list."},
    {"Get Environment", "Stores an environment variable, or the whole environment."},
    {"Get System Settings", "Stores one system fact (fact 0 to 94)."},
    {"Get OS or SP Level", "Stores the Windows edition name or the service pack level."},
    {"Get Folder Location", "Stores the path of a special folder (folder 0 to 29)."},
    {"Run Program", "Starts a program and optionally waits for its exit code."},
    {"Run Program As", "Starts a program as another user or elevated ($ZELK_UAC$) and optionally waits."},
    {"Run Light Mode Setup", "Builds a setup from a payload file and runs it."},
    {"Terminate Process", "Ends the first process with that file name."},
    {"Terminate Program", "Asks the window matching a title and class text to close."},
    {"Check Process", "Stores TRUE when a process with that file name runs."},
    {"Create User", "Creates a user account and adds it to groups."},
    {"Delete User", "Deletes a user account."},
    {"Create Group", "Creates a local group."},
    {"Delete Group", "Deletes a local group."},
    {"Schedule Task", "Creates or replaces a scheduled task."},
    {"Delete Scheduled Task", "Deletes a scheduled task."},
    {"Generate Native Images", "Runs the .NET native image generator on an assembly (path|install-flag)."},
    {"Run .NET Installer Class", "Runs the installer classes of an assembly."},
    {"Register Assembly", "Registers an assembly for COM (assembly|register|code-base)."},
    {"System Restore", "Begins or ends a system restore point."},
    {"Check Service", "Stores the state of a Windows service."},
    {"Create Games Explorer", "Registers a game with the Games Explorer."},
    {"Delete Games Explorer", "Removes a game from the Games Explorer."},
    {"Create Media Center", "Registers an application with Media Center."},
    {"Delete Media Center", "Removes an application from Media Center."},
    {"Check Computer", "Stores TRUE when a computer answers (computer|timeout-seconds)."},
    {"Find All Computers", "Stores the computers of a directory domain as a |-list."},
    {"Remote Run Program", "Starts a program on another computer; stores empty or the error text."},
    {"Create IIS Site", "Creates a web site."},
    {"Delete IIS Site", "Deletes a web site."},
    {"Control IIS Site", "Starts (0), stops (1), pauses (2) or continues (3) a web site."},
    {"Create Virtual Folder", "Creates a virtual folder of a web site."},
    {"Delete Virtual Folder", "Deletes a virtual folder of a web site."},
    {"Get IIS Site List", "Stores the names of all web sites."},
    {"Get IIS Site Index", "Stores the index of a web site, 0 when there is none."},
    {"Get IIS Property", "Stores a property of a web site or virtual folder (`site-index` is INDEX|EXTENDED)."},
    {"Set IIS Property", "Sets a property of a web site or virtual folder (`site-index` is INDEX|EXTENDED)."},
    {"IIS Anonymous User", "Stores the account the web server uses for anonymous access."},
    {"Remove Assemblies", "Removes the installation package's assemblies from the global assembly cache."},
    {"Create Share", "Creates a network share (parameters not yet defined)."},
    {"Set Access Control", "Changes access rights (parameters not yet defined)."},
    {"Delete Share", "Deletes a network share (parameters not yet defined)."},
};

const char* kind_name(SlotKind kind) {
    switch (kind) {
        case SlotKind::Text: return "text";
        case SlotKind::Path: return "path";
        case SlotKind::Variable: return "variable name";
        case SlotKind::Boolean: return "boolean";
        case SlotKind::Number: return "number";
        case SlotKind::Expression: return "expression";
        case SlotKind::Choice: return "choice";
        case SlotKind::List: return "list";
        case SlotKind::Guid: return "GUID";
    }
    return "?";
}

std::string compile_check(const StatementInfo& info, int parameter) {
    for (const VariableRule& rule : info.variables) {
        if (rule.slot != parameter) continue;
        switch (rule.check) {
            case VariableCheck::Declare: return "declared";
            case VariableCheck::RequireDeclare: return "required, declared";
            case VariableCheck::Defined: return "must exist";
        }
    }
    return "";
}

// What the compiler checks beyond the slots' own column, as an author reads it.
const char* rule_text(CompileRule rule) {
    switch (rule) {
        case CompileRule::None: return "";
        case CompileRule::Condition:
            return "`variable` is required; unless the operator is `defined`, it must exist, and so must a variable that `value` "
                   "refers to.";
        case CompileRule::Assignment: return "`variable` is required; it is declared.";
        case CompileRule::Arithmetic:
            return "`result` is required unless the operation is `randomize` or `set-random-state`; it is declared.";
        case CompileRule::Split: return "`left` or `right` is required; both are declared.";
        case CompileRule::RegistryResult: return "`result` (before any `|` option) is required; it is declared.";
        case CompileRule::Expression: return "`expression` must parse; `result` is required and declared.";
        case CompileRule::LoopVariable:
            return "`variable` is required and must not exist yet; it is declared until the matching `Next`.";
        case CompileRule::LoopVariableEnd: return "the variable of the matching `For Each` is no longer declared after it.";
        case CompileRule::LabelTarget: return "`label` must be defined by a `Label` of the script.";
        case CompileRule::Dialog:
            return "`dialog` is required; `result` is declared; a `skip-variable` given must exist. Inside a `Wizard Loop` "
                   "it is the only statement allowed.";
        case CompileRule::RestorePoint: return "when `begin` is true, `result` is required; it is declared.";
        case CompileRule::DownloadBlock: return "`name` must be a legal file name; a name needs at least one address in `urls`.";
        case CompileRule::DeleteModes: return "`delete-mode-1` or `delete-mode-2` must be true.";
        case CompileRule::InstallTarget: return "`target` is required.";
    }
    return "";
}

void write_choices(const Slot& slot) {
    std::cout << "`" << narrow(slot.name) << "`";
    if (slot.option) std::cout << " (the choice may be followed by `|` and an option)";
    std::cout << ":";
    if (slot.choices.empty()) {
        std::cout << " the numbers 0 to " << slot.last_code << ".\n";
        return;
    }
    std::cout << "\n\n| Name | Number | Also |\n|---|---|---|\n";
    for (const ChoiceValue& value : slot.choices)
        std::cout << "| `" << narrow(value.name) << "` | " << narrow(value.code) << " | "
                  << (value.alias.empty() ? "" : "`" + narrow(value.alias) + "`") << " |\n";
}

void write_statement(const StatementInfo& info, const std::string& meaning) {
    std::cout << "## " << narrow(info.name) << "\n\n" << meaning << "\n\n";
    if (info.carrier == Carrier::None)
        std::cout << "**Not carried out by this engine yet**: a setup passes over it, and `kvbuild` warns.\n\n";
    if (info.change == ChangeEntry::Pending) std::cout << "Recorded change.\n\n";
    if (info.slots.empty()) {
        std::cout << "No slots.\n\n";
        if (info.rule != CompileRule::None) std::cout << "Compile check: " << rule_text(info.rule) << "\n\n";
        return;
    }
    std::cout << "| # | Slot | Kind | Translated | Compile check |\n|---|---|---|---|---|\n";
    for (size_t i = 0; i < info.slots.size(); ++i) {
        const Slot& slot = info.slots[i];
        std::cout << "| " << i + 1 << " | `" << narrow(slot.name) << "` | " << kind_name(slot.kind) << " | "
                  << (slot.translatable ? "yes" : "") << " | " << compile_check(info, int(i) + 1) << " |\n";
    }
    std::cout << "\n";
    if (info.rule != CompileRule::None) std::cout << "Compile check: " << rule_text(info.rule) << "\n\n";
    for (const Slot& slot : info.slots) {
        if (slot.kind != SlotKind::Choice) continue;
        std::cout << "Choices of ";
        write_choices(slot);
        std::cout << "\n";
    }
}

}  // namespace

int write_document();

// Writes to the file named by the one argument, or to standard output.
int main(int argc, char** argv) {
    std::ofstream file;
    std::streambuf* console = std::cout.rdbuf();
    if (argc > 1) {
        file.open(argv[1], std::ios::binary);
        if (!file) {
            std::cerr << "cannot write " << argv[1] << "\n";
            return 1;
        }
        std::cout.rdbuf(file.rdbuf());
    }
    int missing = write_document();
    std::cout.flush();
    std::cout.rdbuf(console);
    return missing == 0 ? 0 : 1;
}

// Answers the number of statements and descriptions that do not match up.
int write_document() {
    int missing = 0;
    for (const auto& [name, meaning] : k_meanings) {
        std::u16string wide(name.begin(), name.end());
        if (!find_statement(wide)) {
            std::cerr << "described but not in the catalogue: " << name << "\n";
            ++missing;
        }
    }
    std::cout << "# Statements\n\n"
                 "Generated by src/script/tool/statement_docs.cpp from the statement catalogue; do not edit.\n\n"
                 "In a source file each parameter is written `slot-name: value`. Kinds: *text* is expanded "
                 "($NAME$ references replaced), *path* is expanded with doubled backslashes collapsed, "
                 "*variable name* is a bare name or $NAME$, *boolean* is TRUE or -1 for true (FALSE or 0 "
                 "for false), *number* a decimal integer, *choice* one of the codes the statement lists, "
                 "written by its name or its number, *list* a separated list, *expression* a condition "
                 "operand or expression, *GUID* a GUID in registry form. Translated slots are looked up in "
                 "the translation tables when a setup language is selected. Slots named unused-N are not "
                 "read by the engine but keep their place.\n\n"
                 "`kvbuild build` checks boolean, number, choice and GUID values (a value holding a "
                 "$NAME$ or #NAME# reference is left to run time) and writes a choice's name as its "
                 "number; names are compared without regard to case. `kvbuild decompile` writes the "
                 "names back. Statements marked *not carried out by this engine yet* are passed over at "
                 "run time; `kvbuild build` and `kvbuild check` warn about each one, and `--strict` makes "
                 "that an error.\n\n";
    for (const StatementInfo& info : statement_catalogue()) {
        auto found = k_meanings.find(narrow(info.name));
        if (found == k_meanings.end()) {
            std::cerr << "no description: " << narrow(info.name) << "\n";
            ++missing;
            continue;
        }
        write_statement(info, found->second);
    }
    return missing;
}
