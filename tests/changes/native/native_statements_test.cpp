// What the engine does with the records of a script: journal contents, undo by uninstall, and
// the cases where policies, locked files and switched-off logging change the outcome.
#include "changes/native/registry_data.h"

#include "base/text.h"
#include "native_run.h"

#include <gtest/gtest.h>

namespace kv::changes::native {
namespace {

using script::testing::ScriptFixture;
using testing::MemoryMachine;
using testing::NativeRun;

// The keys that the Write Registry records below land in, read back through the machine in the
// 32-bit view.
const RegistryKey k_vendor{RegistryRoot::LocalMachine, {}, u"Software\\Vendor", RegistryView::Bits32};
const RegistryKey k_app{RegistryRoot::LocalMachine, {}, u"Software\\Vendor\\App", RegistryView::Bits32};
const RegistryKey k_shared{RegistryRoot::LocalMachine, {}, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls",
                           RegistryView::Bits32};

// Every script first switches on the native engine and points DATADIR at C:\setup\data\, where the
// tests put the source files. Because of this, statement indices in the headers start at 2 for the
// caller's first statement.
ScriptFixture native(std::initializer_list<std::pair<std::u16string, std::vector<std::u16string>>> statements) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"NATIVE_ENGINE", u"TRUE"});
    f.add(u"Set Variable", {u"DATADIR", u"C:\\setup\\data\\"});
    for (const auto& [name, parameters] : statements) f.add(name, parameters);
    return f;
}

// The seven parameters of a Write Registry record that writes a string value. Other tests give
// their own list, changing the data and the last two fields.
std::vector<std::u16string> write_string(std::u16string key, std::u16string name, std::u16string data) {
    return {u"0", u"2", std::move(key), std::move(name), std::move(data), u"TRUE", u"FALSE"};
}

// If loading reports an error, this records a test failure but still returns whatever elements
// were read.
std::vector<JournalElement> journal_of(NativeRun& run) {
    JournalRead read = run.engine.load_journal(run.vars);
    EXPECT_EQ(read.error, "");
    return read.elements;
}

// First runs a script that only switches on the native engine, so the variables hold the switch.
// Then it gives the engine's uninstall a fresh interpreter over the same payload and variables;
// that interpreter has no statement handlers.
void uninstall(NativeRun& run) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"NATIVE_ENGINE", u"TRUE"});
    run.run(f);
    script::Interpreter interpreter(run.payload, run.vars, {run.host, {}, nullptr, nullptr, {}, {}, {}});
    run.engine.uninstall(interpreter);
}

// The first Create Folder finds C:\Existing already there and journals nothing. The second makes
// New and Deeper, so the single Delete Folder element lists them deepest first, with a weight of
// 2048.
TEST(NativeRecords, an_existing_folder_gets_no_undo_and_survives_uninstall) {
    MemoryMachine machine;
    machine.add_folder(u"C:\\Existing");
    NativeRun run(machine);
    run.run(native({{u"Create Folder", {u"C:\\Existing"}}, {u"Create Folder", {u"C:\\Existing\\New\\Deeper"}}}));
    std::vector<JournalElement> journal = journal_of(run);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].kind, u"Delete Folder");
    EXPECT_EQ(journal[0].data, (std::vector<std::u16string>{u"C:\\Existing\\New\\Deeper", u"C:\\Existing\\New"}));
    EXPECT_EQ(journal[0].weight, 2048u);
    run.engine.commit(run.vars);
    uninstall(run);
    EXPECT_TRUE(machine.folder_exists(u"C:\\Existing"));
    EXPECT_FALSE(machine.folder_exists(u"C:\\Existing\\New"));
    // A finished uninstall reports code 1; a refused one reports 0.
    EXPECT_EQ(run.engine.result().code, 1);
}

// C:\A\B gains a file of the user's after the install. Uninstall removes C, keeps B because it is
// not empty, and also keeps A even though A holds nothing but B.
TEST(NativeRecords, uninstall_stops_at_the_first_folder_that_still_holds_files) {
    MemoryMachine machine;
    NativeRun run(machine);
    run.run(native({{u"Create Folder", {u"C:\\A\\B\\C"}}}));
    machine.add_file(u"C:\\A\\B\\user.txt", "mine");
    uninstall(run);
    EXPECT_FALSE(machine.folder_exists(u"C:\\A\\B\\C"));
    EXPECT_TRUE(machine.folder_exists(u"C:\\A\\B"));
    EXPECT_TRUE(machine.folder_exists(u"C:\\A"));
}

TEST(NativeRecords, a_second_value_under_created_keys_journals_only_the_value) {
    MemoryMachine machine;
    NativeRun run(machine);
    run.run(native({{u"Write Registry", write_string(u"Software\\Vendor\\App", u"One", u"1")},
                    {u"Write Registry", write_string(u"Software\\Vendor\\App", u"Two", u"2")}}));
    std::vector<JournalElement> journal = journal_of(run);
    ASSERT_EQ(journal.size(), 2u);
    // The first value also made three keys, so its element names the value and then
    // Software\Vendor\App, Software\Vendor and Software, deepest first. It weighs 512 for each of
    // those four entries. The second value finds its key already there and journals only itself.
    EXPECT_EQ(journal[0].data, (std::vector<std::u16string>{u"2147483650|", u"Software\\Vendor\\App", u"One",
                                                            u"Software\\Vendor\\App", u"Software\\Vendor", u"Software"}));
    EXPECT_EQ(journal[0].weight, 512u * 4);
    EXPECT_EQ(journal[1].data, (std::vector<std::u16string>{u"2147483650|", u"Software\\Vendor\\App", u"Two"}));
    // Added after the install, as another product would add it, to show that uninstall leaves
    // Software\Vendor alone.
    machine.set_value(k_vendor, u"Foreign", string_value(value_type::string, u"keep"));
    uninstall(run);
    EXPECT_FALSE(machine.has_key(k_app));
    // A key that gained a value of someone else's stays.
    EXPECT_TRUE(machine.value(k_vendor, u"Foreign").has_value());
}

// With these last two fields the data "abc" has to be read as an integer and cannot be. The
// failure reaches the user as a prompt that quotes system error 1700, and the queued No answer is
// taken as "ignore".
TEST(NativeRecords, integer_data_that_is_no_number_fails_with_1700_and_prompts) {
    MemoryMachine machine;
    NativeRun run(machine);
    run.prompts.answers = {PromptAnswer::No};
    run.run(native({{u"Write Registry", {u"0", u"2", u"Software\\Vendor", u"N", u"abc", u"FALSE", u"TRUE"}}}));
    ASSERT_EQ(run.prompts.asked.size(), 1u);
    EXPECT_NE(run.prompts.asked[0].find(u"System error 1700."), std::u16string::npos);
    // Ignored: the element written for it is dropped, and the record still succeeded.
    EXPECT_TRUE(journal_of(run).empty());
    EXPECT_EQ(run.engine.result().code, 1);
}

// Two products install the same file, each with its own journal base, and the count in SharedDlls
// goes up to 2. Removing one product drops the count to 1 and keeps the file; removing the last
// deletes both the count and the file.
TEST(NativeRecords, a_shared_file_is_counted_and_goes_with_its_last_product) {
    MemoryMachine machine;
    machine.add_file(u"C:\\setup\\data\\common.dll", "shared");
    // Install Files sits at statement index 4: two from native() and two Set Variables here come
    // before it.
    const script::Lines headers{u"00000001", u"4"};
    const script::Lines block{u"00000001", u"NEWHEADER", u"common.dll", u""};
    // The second product replaces the file (an equal file would be kept, and not counted).
    auto install = native({{u"Set Variable", {u"NATIVE_OVERWRITE", u"ALWAYS"}},
                           {u"Set Variable", {u"NATIVE_OVERWRITE_OLDER", u"TRUE"}},
                           {u"Install Files", {u"src", u"", u"C:\\Common", u"FALSE", u"FALSE", u"FALSE", u"FALSE", u"",
                                                u"FALSE", u"TRUE", u"FALSE", u"FALSE"}}});
    // The two runs use different journal bases, so each product keeps its own journal on the same
    // machine.
    NativeRun first(machine, u"C:\\Cache\\A\\{A}");
    first.run(install, headers, block);
    first.engine.commit(first.vars);
    NativeRun second(machine, u"C:\\Cache\\B\\{B}");
    second.run(install, headers, block);
    second.engine.commit(second.vars);
    EXPECT_EQ(machine.value(k_shared, u"C:\\Common\\common.dll"), dword_value(2));
    uninstall(first);
    EXPECT_EQ(machine.value(k_shared, u"C:\\Common\\common.dll"), dword_value(1));
    EXPECT_TRUE(machine.file_exists(u"C:\\Common\\common.dll"));
    uninstall(second);
    EXPECT_FALSE(machine.value(k_shared, u"C:\\Common\\common.dll").has_value());
    EXPECT_FALSE(machine.file_exists(u"C:\\Common\\common.dll"));
}

// The old file is held open and cannot be renamed, so the new copy is written beside it as move.0.
// The replacement is queued for a restart and a reboot is required; `restart()` then carries out
// the queued move.
TEST(NativeRecords, a_file_held_open_is_replaced_at_the_next_restart) {
    MemoryMachine machine;
    machine.add_file(u"C:\\setup\\data\\app.exe", "new");
    machine.add_file(u"C:\\App\\app.exe", "old");
    machine.hold_open(u"C:\\App\\app.exe", false);
    NativeRun run(machine);
    run.run(native({{u"Set Variable", {u"NATIVE_OVERWRITE", u"ALWAYS"}},
                    {u"Set Variable", {u"NATIVE_OVERWRITE_OLDER", u"TRUE"}},
                    {u"Install Files", {u"s", u"", u"C:\\App", u"FALSE", u"FALSE", u"FALSE", u"FALSE", u"", u"FALSE", u"FALSE",
                                        u"FALSE", u"FALSE"}}}),
            {u"00000001", u"4"}, {u"00000001", u"NEWHEADER", u"app.exe", u""});
    EXPECT_EQ(machine.read_file(u"C:\\App\\app.exe"), "old");
    EXPECT_EQ(machine.read_file(u"C:\\App\\move.0"), "new");
    EXPECT_TRUE(run.engine.reboot_required());
    machine.restart();
    EXPECT_EQ(machine.read_file(u"C:\\App\\app.exe"), "new");
    EXPECT_FALSE(machine.file_exists(u"C:\\App\\move.0"));
}

// The held file can be renamed, so the old one moves aside to app.exe.0 and the new copy takes its
// place at once. Only deleting the renamed old copy waits for a restart, and no reboot is
// required.
TEST(NativeRecords, a_file_in_use_that_can_move_steps_aside) {
    MemoryMachine machine;
    machine.add_file(u"C:\\setup\\data\\app.exe", "new");
    machine.add_file(u"C:\\App\\app.exe", "old");
    machine.hold_open(u"C:\\App\\app.exe", true);
    NativeRun run(machine);
    run.run(native({{u"Set Variable", {u"NATIVE_OVERWRITE", u"ALWAYS"}},
                    {u"Set Variable", {u"NATIVE_OVERWRITE_OLDER", u"TRUE"}},
                    {u"Install Files", {u"s", u"", u"C:\\App", u"FALSE", u"FALSE", u"FALSE", u"FALSE", u"", u"FALSE", u"FALSE",
                                        u"FALSE", u"FALSE"}}}),
            {u"00000001", u"4"}, {u"00000001", u"NEWHEADER", u"app.exe", u""});
    EXPECT_EQ(machine.read_file(u"C:\\App\\app.exe"), "new");
    EXPECT_FALSE(run.engine.reboot_required());
    ASSERT_EQ(machine.restart_moves.size(), 1u);
    EXPECT_EQ(machine.restart_moves[0].first, u"C:\\App\\app.exe.0");
}

// Another program that writes into C:\App the moment the install makes it.
class BusyMachine : public MemoryMachine {
public:
    // As soon as the base machine has made C:\App, another program's file appears in it. That
    // happens between the engine creating the folder and copying into it.
    Status create_folder(std::u16string_view path) override {
        Status status = MemoryMachine::create_folder(path);
        if (status.ok() && equals_ignore_case(path, u"C:\\App")) add_file(u"C:\\App\\a.txt", "theirs");
        return status;
    }
};

// Both sources copy to C:\App\a.txt, the second under the name "A.TXT", while BusyMachine has
// already put its own a.txt there. With NEVER nothing is written over the file. With ALWAYS both
// the foreign file and the first copy are replaced, each journaled as restore plus delete.
TEST(NativeRecords, a_file_that_appears_in_a_folder_the_install_made_is_decided_on_like_any_other) {
    const std::u16string restore(undo_kind::restore_file), remove(undo_kind::delete_file);
    struct Case {
        std::u16string overwrite;
        std::string content;
        std::vector<std::u16string> kinds;  // of the elements naming the file, in journal order
    };
    // The block names the file twice (in two letter cases): the second copy meets the first.
    const Case cases[] = {
        // Theirs is never journaled for deletion, nor overwritten.
        {u"NEVER", "theirs", {}},
        // Theirs, then the first copy, step aside for a rollback.
        {u"ALWAYS", "second", {restore, remove, restore, remove}},
    };
    for (const Case& c : cases) {
        // A new machine for each case, so no file or fault carries over from the previous case.
        BusyMachine machine;
        machine.add_file(u"C:\\setup\\data\\a.txt", "first");
        machine.add_file(u"C:\\setup\\data\\sub\\a.txt", "second");
        NativeRun run(machine);
        run.run(native({{u"Set Variable", {u"NATIVE_OVERWRITE", c.overwrite}},
                        {u"Set Variable", {u"NATIVE_OVERWRITE_OLDER", u"TRUE"}},
                        {u"Install Files", {u"s", u"", u"C:\\App", u"FALSE", u"FALSE", u"FALSE", u"FALSE", u"", u"FALSE",
                                            u"FALSE", u"FALSE", u"FALSE"}}}),
                {u"00000001", u"4"}, {u"00000001", u"NEWHEADER", u"a.txt", u"", u"sub\\A.TXT", u""});
        EXPECT_EQ(machine.read_file(u"C:\\App\\a.txt"), c.content) << to_utf8(c.overwrite);
        std::vector<std::u16string> kinds;
        for (const JournalElement& element : journal_of(run))
            if (!element.data.empty() && equals_ignore_case(element.data[0], u"C:\\App\\a.txt")) kinds.push_back(element.kind);
        EXPECT_EQ(kinds, c.kinds) << to_utf8(c.overwrite);
    }
}

// With logging off the change is still made, but the cache folder that holds journals is never
// created. Uninstall then finds nothing to undo, reports success and leaves C:\NoLog in place.
TEST(NativeRecords, without_logging_nothing_is_journaled_and_uninstall_does_nothing) {
    MemoryMachine machine;
    NativeRun run(machine);
    run.run(native({{u"Set Variable", {u"NATIVE_LOGGING", u"FALSE"}},
                    {u"Create Folder", {u"C:\\NoLog"}},
                    {u"Write Registry", write_string(u"Software\\Vendor", u"N", u"v")}}));
    EXPECT_TRUE(machine.folder_exists(u"C:\\NoLog"));
    EXPECT_FALSE(machine.folder_exists(u"C:\\Cache"));
    uninstall(run);
    EXPECT_EQ(run.engine.result().code, 1);
    EXPECT_TRUE(machine.folder_exists(u"C:\\NoLog"));
}

// The undo kinds written at a journal base, or nothing when its elements file is missing.
std::optional<std::vector<std::u16string>> kinds_at(MemoryMachine& machine, std::u16string_view base) {
    // The elements file is read as UTF-8 with one element per line. Splitting at '\n' leaves a
    // trailing '\r' on each line, and substr cuts the line there; blank lines are skipped.
    auto bytes = machine.read_file(journal_file_path(base, JournalFile::Elements));
    if (!bytes) return std::nullopt;
    std::vector<std::u16string> kinds;
    for (std::u16string& line : split(from_utf8(*bytes), u'\n'))
        if (!line.empty()) kinds.push_back(line.substr(0, line.find(u'\r')));
    return kinds;
}

// C:\One is made before NATIVE_LOGGING changes and C:\Two after it. Each case checks the
// variable's stored value, the elements journaled at the new base, and those at the default base.
// In every case both folders are still created.
TEST(NativeRecords, a_new_logging_value_takes_the_run_s_journal_along_or_is_refused) {
    using Kinds = std::vector<std::u16string>;
    const Kinds both{u"Delete Folder", u"Delete Folder"}, first{u"Delete Folder"};
    struct Case {
        std::u16string value;
        std::u16string already;  // a journal file already there
        std::u16string stored;
        std::optional<Kinds> at_value, at_prefix;
    };
    const Case cases[] = {
        // A fresh place (its folder created too): the run's earlier element moves along.
        {u"C:\\Logs\\app", u"", u"C:\\Logs\\app", both, Kinds{}},
        // Part of a journal is there: not usable, the variable is emptied, the product's own goes on.
        {u"C:\\Logs\\app", u".native.data.log", u"", std::nullopt, both},
        // "FALSE" stops journaling: the later change leaves no element.
        {u"FALSE", u"", u"FALSE", std::nullopt, first},
    };
    for (const Case& c : cases) {
        MemoryMachine machine;
        // Puts one journal file at the new base before the run, so that base already holds part of
        // a journal.
        if (!c.already.empty()) machine.add_file(c.value + c.already, "");
        NativeRun run(machine);
        run.run(native({{u"Create Folder", {u"C:\\One"}},
                        {u"Set Variable", {u"NATIVE_LOGGING", c.value}},
                        {u"Create Folder", {u"C:\\Two"}}}));
        SCOPED_TRACE(to_utf8(c.value + c.already));
        EXPECT_EQ(run.get(u"NATIVE_LOGGING"), c.stored);
        EXPECT_EQ(kinds_at(machine, c.value), c.at_value);
        EXPECT_EQ(kinds_at(machine, testing::k_log_prefix), c.at_prefix);
        EXPECT_TRUE(machine.folder_exists(u"C:\\Two"));
    }
}

// With DELAYUNTIL_APPLYCHANGES the bad integer write is only queued, with a weight of 512, so the
// script runs on to AFTER. The ABORT policy takes effect only in `run_queue`: the result there is
// 0 and the queue is emptied.
TEST(NativeRecords, a_deferred_failure_surfaces_only_when_the_queue_runs) {
    MemoryMachine machine;
    NativeRun run(machine);
    script::RunResult result = run.run(native({{u"Set Variable", {u"DELAYUNTIL_APPLYCHANGES", u"TRUE"}},
                                               {u"Set Variable", {u"NATIVE_ERROR", u"ABORT"}},
                                               {u"Write Registry", {u"0", u"2", u"K", u"N", u"abc", u"FALSE", u"TRUE"}},
                                               {u"Set Variable", {u"AFTER", u"reached"}}}));
    EXPECT_EQ(result.end, script::RunEnd::Finished);
    EXPECT_EQ(run.get(u"AFTER"), u"reached");
    EXPECT_EQ(run.engine.queue_weight(), 512u);
    script::Interpreter interpreter(run.payload, run.vars, {run.host, {}, nullptr, nullptr, {}, {}, {}});
    run.engine.run_queue(interpreter);
    EXPECT_EQ(run.engine.result().code, 0);
    EXPECT_EQ(run.engine.worst_result(), 0);
    EXPECT_TRUE(run.engine.queue().empty());
}

// Every changing call that touches Software\Vendor\N fails until the faults are cleared. The
// question clears them before its Yes is taken, so the retry succeeds, with only one question
// asked and one element journaled.
TEST(NativeRecords, retry_repeats_the_change_until_it_works) {
    MemoryMachine machine;
    machine.fail_matching(u"Software\\Vendor\\N");
    NativeRun run(machine);
    run.prompts.answers = {PromptAnswer::Yes};
    run.prompts.on_ask = [&] { machine.clear_faults(); };
    run.run(native({{u"Write Registry", write_string(u"Software\\Vendor", u"N", u"v")}}));
    EXPECT_EQ(run.prompts.asked.size(), 1u);
    EXPECT_EQ(machine.value(k_vendor, u"N"), string_value(value_type::string, u"v"));
    EXPECT_EQ(run.engine.result().code, 1);
    EXPECT_EQ(journal_of(run).size(), 1u);
}

// After commit, a weight file listing two weights is placed at the journal base, while the
// elements file holds a single element. Uninstall refuses the mismatched journal with code 0 and
// the error text, and C:\Kept stays.
TEST(NativeRecords, journal_files_out_of_step_are_refused_and_nothing_is_undone) {
    MemoryMachine machine;
    NativeRun run(machine);
    run.run(native({{u"Create Folder", {u"C:\\Kept"}}}));
    run.engine.commit(run.vars);
    machine.add_file(std::u16string(testing::k_log_prefix) + u".native.weight.log", "1024\r\n2048\r\n");
    uninstall(run);
    EXPECT_EQ(run.engine.result().code, 0);
    EXPECT_NE(run.engine.result().error.find(u"do not describe the same elements"), std::u16string::npos);
    EXPECT_TRUE(machine.folder_exists(u"C:\\Kept"));
}

// Each record adds one entry to an existing list: PATH, an INI value and a multi-string value.
// Others then change the lists. Uninstall takes out only its own entry: C:\AB survives as a
// separate entry even though "C:\A" is its prefix, the foreign Y stays, and from b,a,b only the
// last b goes.
TEST(NativeRecords, whole_entries_come_out_where_they_went_in) {
    MemoryMachine machine;
    const RegistryKey environment{RegistryRoot::CurrentUser, {}, u"Environment", RegistryView::Bits32};
    machine.set_value(environment, u"PATH", string_value(value_type::string, u"X;C:\\AB"));
    machine.add_file(u"C:\\App\\a.ini", "[S]\r\nList=C:\\AB, z\r\n");
    NativeRun run(machine);
    run.run(native({{u"Set Environment", {u"PATH", u";C:\\A", u"0", u"1", u"TRUE", u"FALSE"}},
                    {u"Edit INI File", {u"C:\\App", u"a.ini", u"3", u"S", u"List", u"C:\\A"}},
                    {u"Write Registry", {u"0", u"2", u"Software\\Vendor", u"M", u"b", u"FALSE", u"APPEND"}}}));
    run.engine.commit(run.vars);
    // Others change the values after us.
    machine.set_value(environment, u"PATH", string_value(value_type::string, u"X;C:\\AB;C:\\A;Y"));
    machine.set_value(k_vendor, u"M", multi_string_value({u"b", u"a", u"b"}));
    uninstall(run);
    EXPECT_EQ(machine.value(environment, u"PATH"), string_value(value_type::string, u"X;C:\\AB;Y"));
    EXPECT_EQ(machine.ini(u"C:\\App\\a.ini", u"S", u"List"), u"C:\\AB, z");
    EXPECT_EQ(machine.value(k_vendor, u"M"), multi_string_value({u"b", u"a"}));
}

// A repair runs the same records again: an entry the list holds is not added twice, a list that
// does not exist yet starts without an empty entry, and the removal leaves the value as it was.
TEST(NativeRecords, a_list_entry_is_added_once_and_taken_out_again) {
    // Combination "1" appends the entry after a ';' and "0" puts it first, as the installed texts
    // show. When PATH does not exist, the result has no empty entry beside the new one.
    const RegistryKey environment{RegistryRoot::CurrentUser, {}, u"Environment", RegistryView::Bits32};
    struct Case {
        std::optional<std::u16string> before;
        const char16_t* text;
        const char16_t* combination;
        std::u16string installed;
    };
    const Case cases[] = {
        {std::nullopt, u";C:\\A", u"1", u"C:\\A"},
        {u"X", u";C:\\A", u"1", u"X;C:\\A"},
        {u"X;c:\\a;Y", u";C:\\A", u"1", u"X;c:\\a;Y"},  // held already, in other letters
        {std::nullopt, u"C:\\A;", u"0", u"C:\\A"},
        {u"X", u"C:\\A;", u"0", u"C:\\A;X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.before.value_or(u"(none)")) + " + " + to_utf8(c.text));
        MemoryMachine machine;
        if (c.before) machine.set_value(environment, u"PATH", string_value(value_type::string, *c.before));
        NativeRun run(machine);
        // The second pass over the same run acts as a repair: it finds the entry already in the
        // list and adds nothing.
        for (int pass = 0; pass < 2; ++pass) {
            run.run(native({{u"Set Environment", {u"PATH", c.text, u"0", c.combination, u"TRUE", u"FALSE"}}}));
            run.engine.commit(run.vars);
            EXPECT_EQ(machine.value(environment, u"PATH"), string_value(value_type::string, c.installed)) << "pass " << pass;
        }
        // The third case never added its entry, since the list already held it in other letters,
        // so uninstall leaves "X;c:\a;Y" as it was.
        uninstall(run);
        if (c.before)
            EXPECT_EQ(machine.value(environment, u"PATH"), string_value(value_type::string, *c.before));
        else
            EXPECT_FALSE(machine.value(environment, u"PATH"));
    }
}

}  // namespace
}  // namespace kv::changes::native

namespace kv::changes::native {
namespace {

// With the override on, the machine records three calls on Software\Vendor in order: reading its
// security, taking it over, and restoring it. A machine running the same write without the
// override records no calls.
TEST(NativeRecords, permission_override_takes_over_and_gives_back) {
    MemoryMachine machine;
    NativeRun run(machine);
    run.run(native({{u"Set Variable", {u"NATIVE_OVERRIDE_PERMISSIONS", u"TRUE"}},
                    {u"Write Registry", write_string(u"Software\\Vendor", u"N", u"v")}}));
    EXPECT_EQ(machine.calls, (std::vector<std::u16string>{u"read security Software\\Vendor", u"take over Software\\Vendor",
                                                         u"restore security Software\\Vendor"}));
    MemoryMachine plain;
    NativeRun without(plain);
    without.run(native({{u"Write Registry", write_string(u"Software\\Vendor", u"N", u"v")}}));
    EXPECT_TRUE(plain.calls.empty());
}

TEST(NativeSource, a_maintenance_run_asks_for_the_sources_until_found_or_cancelled) {
    const std::u16string product = u"{11111111-2222-3333-4444-555555555555}";
    auto install = native({{u"Set Variable", {u"MAINTENANCE", u"TRUE"}},
                           {u"Set Variable", {u"DATADIR", u"C:\\gone\\"}},
                           {u"Install Files", {u"s", u"", u"C:\\App", u"FALSE", u"FALSE", u"FALSE", u"FALSE", u"", u"FALSE",
                                               u"FALSE", u"FALSE", u"FALSE"}},
                           {u"Set Variable", {u"AFTER", u"reached"}}});
    {
        MemoryMachine machine;
        machine.add_file(u"C:\\Media\\data\\" + product, "");
        NativeRun run(machine);
        run.prompts.folders = {u"C:\\Wrong", u"C:\\Media"};
        run.run(install, {u"00000001", u"4"}, {u"00000001", u"NEWHEADER"});
        EXPECT_EQ(run.prompts.browses, 2);
        EXPECT_EQ(run.get(u"DATADIR"), u"C:\\Media\\data\\");
        EXPECT_EQ(run.get(u"AFTER"), u"reached");
    }
    {
        MemoryMachine machine;
        NativeRun run(machine);
        run.run(install, {u"00000001", u"4"}, {u"00000001", u"NEWHEADER"});
        EXPECT_EQ(run.prompts.browses, 1);
        EXPECT_EQ(run.get(u"LASTERROR"), u"Original setup sources required to complete operation, sources not found");
        EXPECT_EQ(run.get(u"AFTER"), u"");
    }
}

// Each case varies whether this is a maintenance run, the DATADIR and the media path from the
// command line. It checks which data folder ends up in use, how many browses happen, and which
// copy of app.txt is installed.
TEST(NativeSource, the_media_folder_of_the_command_line_holds_when_the_data_folder_does_not) {
    const std::u16string product = u"{11111111-2222-3333-4444-555555555555}";
    struct Case {
        bool maintenance;
        std::u16string data_folder, media_path;
        std::u16string expected_data_folder;
        int browses;
        const char* why;
    };
    const Case cases[] = {
        {false, u"C:\\gone\\", u"e:\\moved", u"e:\\moved\\data\\", 0, "a first installation from moved media"},
        {false, u"C:\\gone\\", u"e:\\moved\\data\\", u"e:\\moved\\data\\", 0, "named down to the data folder"},
        {false, u"C:\\gone\\", u"e:\\elsewhere", u"C:\\gone\\", 0, "no data there: nothing to ask in a first installation"},
        {true, u"C:\\gone\\", u"e:\\moved", u"e:\\moved\\data\\", 0, "a maintenance run does not ask"},
        {true, u"C:\\gone\\", u"e:\\elsewhere", u"C:\\Media\\data\\", 1, "a wrong media folder is asked about"},
        {false, u"C:\\setup\\data\\", u"e:\\moved", u"C:\\setup\\data\\", 0, "data where the setup left it stays in use"},
    };
    for (const auto& c : cases) {
        MemoryMachine machine;
        // Each candidate folder holds the product's file and an app.txt whose bytes are that
        // folder's path, so the installed copy shows which folder it came from.
        for (auto folder : {u"e:\\moved\\data\\", u"C:\\Media\\data\\", u"C:\\setup\\data\\"}) {
            machine.add_file(folder + product, "");
            machine.add_file(folder + std::u16string(u"app.txt"), to_utf8(folder));
        }
        NativeRun run(machine, std::u16string(testing::k_log_prefix), c.media_path);
        // C:\Media is queued for the one case that browses.
        run.prompts.folders = {u"C:\\Media"};
        // A file that is not there fails once and is passed over.
        run.run(native({{u"Set Variable", {u"MAINTENANCE", c.maintenance ? u"TRUE" : u"FALSE"}},
                        {u"Set Variable", {u"NATIVE_ERROR", u"IGNORE"}},
                        {u"Set Variable", {u"DATADIR", c.data_folder}},
                        {u"Install Files", {u"s", u"", u"C:\\App", u"FALSE", u"FALSE", u"FALSE", u"FALSE", u"", u"FALSE",
                                            u"FALSE", u"FALSE", u"FALSE"}}}),
                {u"00000001", u"5"}, {u"00000001", u"NEWHEADER", u"app.txt", u""});
        EXPECT_EQ(run.get(u"DATADIR"), c.expected_data_folder) << c.why;
        EXPECT_EQ(run.prompts.browses, c.browses) << c.why;
        const auto* installed = machine.file(u"C:\\App\\app.txt");
        // Where the data folder stays at C:\gone\, there is no source. The IGNORE policy passes
        // over the failed copy, so nothing is installed.
        if (c.expected_data_folder == u"C:\\gone\\") {
            EXPECT_EQ(installed, nullptr) << c.why;
        } else {
            ASSERT_NE(installed, nullptr) << c.why;
            EXPECT_EQ(installed->bytes, to_utf8(c.expected_data_folder)) << c.why;
        }
    }
}

}  // namespace
}  // namespace kv::changes::native
