// The crash-point table: a script that makes every kind of change fails at each changing call
// of the machine in turn, the engine aborts and rolls back, and the machine must be exactly as
// it was before (bytes, attributes, registry values), whatever call failed.
#include "changes/native/registry_data.h"

#include "base/text.h"
#include "native_run.h"

#include <gtest/gtest.h>

namespace kv::changes::native {
namespace {

using script::testing::ScriptFixture;
using testing::MemoryMachine;
using testing::NativeRun;

// The fixture seeds two values under this key before the run, so the script's writes to it must
// replace and extend existing data, and a rollback must bring the old values back.
const RegistryKey k_existing{RegistryRoot::LocalMachine, {}, u"Software\\Existing", RegistryView::Bits32};
const RegistryKey k_user_environment{RegistryRoot::CurrentUser, {}, u"Environment", RegistryView::Bits32};

// Builds the state before every run. The files under C:\setup\data are the installation's sources,
// found through DATADIR. The rest is prior content that the script overwrites, edits, moves or
// deletes. readme.txt is made read-only, so a rollback must restore attributes as well as bytes.
void fixture(MemoryMachine& m) {
    m.add_file(u"C:\\setup\\data\\bin\\app.exe", "new program", FileVersion{2, 0, 0, 0});
    m.add_file(u"C:\\setup\\data\\lib\\core.dll", "new library");
    m.add_file(u"C:\\setup\\data\\readme.txt", "new readme");
    m.add_file(u"C:\\App\\readme.txt", "old readme");
    m.set_file_attributes(u"C:\\App\\readme.txt", attribute::read_only);
    m.add_file(u"C:\\App\\settings.ini", "[Main]\r\nColor=red\r\nPlugins=a, b\r\n");
    m.add_file(u"C:\\Data\\one.cfg", "1");
    m.add_file(u"C:\\Data\\two.cfg", "2");
    m.add_file(u"C:\\Data\\move.me", "moving");
    m.add_file(u"C:\\Old\\a.tmp", "a");
    m.add_file(u"C:\\Old\\keep.txt", "keep");
    m.set_value(k_existing, u"Mode", string_value(value_type::string, u"old"));
    m.set_value(k_existing, u"List", multi_string_value({u"a", u"b"}));
    m.set_value(k_user_environment, u"PATH", string_value(value_type::expand_string, u"C:\\Tools"));
}

// Each statement changes the machine through one or more changing calls. The script is rebuilt
// identically for every run, so fault index k lands on the same call each time.
ScriptFixture every_kind() {
    ScriptFixture f;
    f.add(u"Set Variable", {u"NATIVE_ENGINE", u"TRUE"});
    f.add(u"Set Variable", {u"NATIVE_ERROR", u"ABORT"});
    f.add(u"Set Variable", {u"ABORTONERROR", u"TRUE"});
    f.add(u"Set Variable", {u"NATIVE_OVERWRITE", u"ALWAYS"});
    f.add(u"Set Variable", {u"NATIVE_OVERWRITE_OLDER", u"TRUE"});
    f.add(u"Set Variable", {u"DATADIR", u"C:\\setup\\data\\"});
    f.add(u"Create Folder", {u"C:\\App\\Empty\\Deep"});
    f.add(u"Install Files", {u"src", u"", u"C:\\App", u"FALSE", u"FALSE", u"FALSE", u"FALSE", u"", u"FALSE", u"FALSE", u"FALSE", u"FALSE"});
    f.add(u"Write Registry", {u"0", u"2", u"Software\\Vendor\\App", u"Path", u"C:\\App", u"TRUE", u"FALSE"});
    f.add(u"Write Registry", {u"0", u"2", u"Software\\Existing", u"Mode", u"new", u"TRUE", u"FALSE"});
    // APPEND adds "c" after the existing "a", "b"; the completed-run test checks the list {a, b,
    // c}.
    f.add(u"Write Registry", {u"0", u"2", u"Software\\Existing", u"List", u"c", u"FALSE", u"APPEND"});
    f.add(u"Edit INI File", {u"C:\\App", u"settings.ini", u"0", u"Main", u"Color", u"blue"});
    // Operation 3 on Plugins turns "a, b" into "new, a, b", as the completed-run test expects.
    f.add(u"Edit INI File", {u"C:\\App", u"settings.ini", u"3", u"Main", u"Plugins", u"new"});
    // The leading ";" joins the text onto the existing PATH, giving "C:\Tools;C:\App".
    f.add(u"Set Environment", {u"PATH", u";C:\\App", u"0", u"1", u"TRUE", u"FALSE"});
    f.add(u"Create Shortcut", {u"C:\\App\\app.exe", u"App", u"C:\\Menu\\Vendor", u"The app", u"", u"C:\\App", u"", u"0", u"0"});
    f.add(u"Create File Type", {u"App.Doc", u"C:\\App\\app.exe", u"App document", u"C:\\App\\app.exe", u"0", u".appdoc",
                                u"\"open,\"\"%1\"\"\""});
    f.add(u"Copy/Move Local Files", {u"C:\\Data", u"*.cfg", u"C:\\App\\cfg", u"", u"TRUE", u""});
    f.add(u"Copy/Move Local Files", {u"C:\\Data", u"move.me", u"C:\\App", u"", u"FALSE", u""});
    f.add(u"Delete Files", {u"C:\\Old", u"*.tmp", u"TRUE", u"FALSE"});
    return f;
}

const script::Lines k_headers = {u"0000ABCD", u"7"};
// After the two leading lines, entries come in pairs: a file, then the subfolder of the target it
// goes to. "lib" puts core.dll at C:\App\lib\core.dll, where the completed-run test looks for it.
const script::Lines k_header_files = {u"0000ABCD", u"NEWHEADER", u"bin\\app.exe", u"", u"lib\\core.dll", u"lib", u"readme.txt", u""};

// What one run leaves: the machine's text snapshot, whether the engine reported itself cancelled,
// and how many changing calls the machine counted.
struct Outcome {
    std::string snapshot;
    bool cancelled = false;
    int changing_calls = 0;
};

// A fresh machine for every call, so runs never see one another's changes. fail_at 0 injects no
// fault; k makes the k-th changing call fail. The snapshot leaves out the engine's cache folder.
Outcome run_with_fault(int fail_at) {
    MemoryMachine machine;
    fixture(machine);
    if (fail_at > 0) machine.fail_call(fail_at);
    NativeRun run(machine);
    run.run(every_kind(), k_headers, k_header_files);
    return {machine.snapshot({std::u16string(testing::k_cache_folder)}), is_true(run.get(u"ZELK_IsCancelled")),
            machine.changing_calls()};
}

// The clean run has to change something and make more than 40 changing calls, so that the fault
// table covers many distinct crash points.
TEST(CrashPoints, every_failure_rolls_back_to_the_machine_as_it_was) {
    MemoryMachine pristine;
    fixture(pristine);
    std::string before = pristine.snapshot();
    Outcome clean = run_with_fault(0);
    ASSERT_FALSE(clean.cancelled);
    ASSERT_NE(clean.snapshot, before);
    ASSERT_GT(clean.changing_calls, 40);
    int rolled_back = 0;
    // Tries every changing call of the clean run as the failing one, from the first (k = 1) to the
    // last.
    for (int k = 1; k <= clean.changing_calls; ++k) {
        Outcome outcome = run_with_fault(k);
        if (outcome.cancelled) {
            ++rolled_back;
            EXPECT_EQ(outcome.snapshot, before) << "failure at changing call " << k;
        } else {
            // A failure the engine may pass over (a delayed clean-up, a progress detail) must
            // leave the same result as a run without it.
            EXPECT_EQ(outcome.snapshot, clean.snapshot) << "failure at changing call " << k;
        }
    }
    // More than half the faults must lead to a rollback, so a run that passes over every failure
    // cannot satisfy the table.
    EXPECT_GT(rolled_back, clean.changing_calls / 2);
}

TEST(CrashPoints, a_completed_run_made_every_change) {
    MemoryMachine machine;
    fixture(machine);
    NativeRun run(machine);
    run.run(every_kind(), k_headers, k_header_files);
    EXPECT_EQ(machine.read_file(u"C:\\App\\app.exe"), "new program");
    EXPECT_EQ(machine.read_file(u"C:\\App\\lib\\core.dll"), "new library");
    EXPECT_EQ(machine.read_file(u"C:\\App\\readme.txt"), "new readme");
    EXPECT_TRUE(machine.folder_exists(u"C:\\App\\Empty\\Deep"));
    EXPECT_EQ(machine.value({RegistryRoot::LocalMachine, {}, u"Software\\Vendor\\App", RegistryView::Bits32}, u"Path"),
              string_value(value_type::string, u"C:\\App"));
    EXPECT_EQ(machine.value(k_existing, u"List"), multi_string_value({u"a", u"b", u"c"}));
    EXPECT_EQ(machine.ini(u"C:\\App\\settings.ini", u"Main", u"Color"), u"blue");
    // Operation 3 put the new entry before the existing list.
    EXPECT_EQ(machine.ini(u"C:\\App\\settings.ini", u"Main", u"Plugins"), u"new, a, b");
    EXPECT_EQ(machine.value(k_user_environment, u"PATH"), string_value(value_type::expand_string, u"C:\\Tools;C:\\App"));
    EXPECT_TRUE(machine.file_exists(u"C:\\Menu\\Vendor\\App.lnk"));
    // The verbs text "open,""%1""" becomes the open command: the quoted program path followed by
    // %1.
    EXPECT_EQ(machine.value({RegistryRoot::ClassesRoot, {}, u"App.Doc\\Shell\\open\\Command", RegistryView::Bits32}, u""),
              string_value(value_type::string, u"\"C:\\App\\app.exe\" %1"));
    EXPECT_TRUE(machine.file_exists(u"C:\\App\\cfg\\two.cfg"));
    EXPECT_TRUE(machine.file_exists(u"C:\\App\\move.me"));
    EXPECT_FALSE(machine.file_exists(u"C:\\Data\\move.me"));
    EXPECT_FALSE(machine.file_exists(u"C:\\Old\\a.tmp"));
    EXPECT_TRUE(machine.file_exists(u"C:\\Old\\keep.txt"));
    // Backups wait for the commit that "Apply Changes" makes.
    EXPECT_TRUE(machine.file_exists(u"C:\\App\\readme.txt.undo.0"));
    // Until this commit the backups stay beside the files. The commit removes them, including the
    // backup of a deleted file.
    run.engine.commit(run.vars);
    EXPECT_FALSE(machine.file_exists(u"C:\\App\\readme.txt.undo.0"));
    EXPECT_FALSE(machine.file_exists(u"C:\\Old\\a.tmp.undo.0"));
}

}  // namespace
}  // namespace kv::changes::native
