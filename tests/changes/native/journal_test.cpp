/*
 * Tests the native journal: line escaping, formatting elements into four parallel files and
 * parsing them back, and the Journal class run against an in-memory machine. The Journal tests
 * check that each append reaches all four files at once, that dropping, committing and truncating
 * keep the files in step and hold after reopening, that a failed append leaves the earlier
 * elements readable, that a new base carries uncommitted elements along, and that a disabled
 * journal touches nothing.
 */
#include "changes/native/journal.h"

#include "base/text.h"
#include "memory_machine.h"

#include <gtest/gtest.h>

namespace kv::changes::native {
namespace {

using testing::MemoryMachine;

// Base path for the journal; its folder C:\Cache\{REV} is created on the first append, and the
// four file paths come from journal_file_path.
constexpr std::u16string_view k_base = u"C:\\Cache\\{REV}\\{PRODUCT}";

// Builds an element with a weight of 1024 and Win32 bitness unless these are given.
JournalElement element(std::u16string kind, std::vector<std::u16string> data, uint64_t weight = 1024,
                       Bitness bitness = Bitness::Win32) {
    return {std::move(kind), std::move(data), weight, bitness};
}

TEST(JournalLines, escaping_round_trips_every_awkward_character) {
    // Covers a CRLF pair, a lone CR and a lone LF, the 0x1b escape character itself next to text
    // that resembles an escape, and the empty string.
    const std::u16string cases[] = {
        u"plain",
        u"line one\r\nline two",
        u"lone\rcarriage and lone\nfeed",
        std::u16string(u"escape \x1b itself and \x1bn looking like one"),
        u"",
    };
    for (const auto& text : cases) {
        std::u16string escaped = escape_journal_line(text);
        EXPECT_EQ(escaped.find_first_of(u"\r\n"), std::u16string::npos) << to_utf8(text);
        EXPECT_EQ(unescape_journal_line(escaped), text) << to_utf8(text);
    }
    // Journals written before escaping existed read as they stand.
    EXPECT_EQ(unescape_journal_line(u"C:\\Program Files\\App"), u"C:\\Program Files\\App");
}

TEST(JournalLines, elements_round_trip_through_the_four_files) {
    // Data holds commas, quotes, an empty field and an embedded CRLF; weights span zero to the
    // largest uint64_t; the last element has no data at all.
    std::vector<JournalElement> elements = {
        element(u"Delete Registry", {u"2147483650|", u"Software\\A, \"quoted\"", u"", u"Software\\A"}, 1024, Bitness::X64),
        element(u"Remove INI Entry", {u"C:\\a.ini,Section,Key,\"x\r\ny\""}, 10240),
        element(u"Delete File", {u"C:\\dir with blanks\\f.txt"}, 18446744073709551615u, Bitness::Ia64),
        element(u"Delete Folder", {}, 0),
    };
    std::array<std::string, 4> files;
    for (const auto& e : elements) {
        auto lines = format_element(e);
        // format_element yields one line per file, so file f collects line f of every element in
        // order.
        for (size_t f = 0; f < 4; ++f) files[f] += lines[f];
    }
    ParsedJournal parsed = parse_journal(files);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.elements, elements);
}

TEST(JournalLines, damaged_files_are_refused_with_a_reason) {
    struct Case {
        std::array<std::string, 4> files;
        std::string reason;
    };
    // In order: the kind file has two lines against one weight, the weight file is empty, the
    // weight is not a number, and the weight is negative.
    const Case cases[] = {
        {{"Delete File\r\nDelete File\r\n", "a\r\nb\r\n", "1\r\n", "Win32\r\nWin32\r\n"}, "same elements"},
        {{"Delete File\r\n", "a\r\n", "", "Win32\r\n"}, "same elements"},
        {{"Delete File\r\n", "a\r\n", "ten\r\n", "Win32\r\n"}, "no valid weight"},
        {{"Delete File\r\n", "a\r\n", "-5\r\n", "Win32\r\n"}, "no valid weight"},
    };
    for (const auto& c : cases) {
        ParsedJournal parsed = parse_journal(c.files);
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
        // A refused journal yields no elements at all, even where its first lines could be read.
        EXPECT_TRUE(parsed.elements.empty());
    }
}

TEST(Journal, appends_each_element_to_all_four_files_at_once) {
    MemoryMachine machine;
    Journal journal(machine);
    journal.set_base(std::u16string(k_base));
    ASSERT_TRUE(journal.append(element(u"Delete File", {u"C:\\a"})).ok());
    // On disk before anything else happens: the folder, and one line in every file.
    EXPECT_TRUE(machine.folder_exists(u"C:\\Cache\\{REV}"));
    for (size_t f = 0; f < 4; ++f) {
        auto bytes = machine.read_file(journal_file_path(k_base, JournalFile(f)));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(utf8_lines(*bytes).size(), 1u);
    }
    EXPECT_EQ(journal.element_count(), 1u);
    // Nothing has been committed yet, so the element counts only as appended.
    EXPECT_EQ(journal.committed_count(), 0u);
}

TEST(Journal, drop_commit_and_truncate_keep_the_files_in_step) {
    MemoryMachine machine;
    machine.add_file(u"C:\\app\\old.undo.0", "old");
    Journal journal(machine);
    journal.set_base(std::u16string(k_base));
    journal.append(element(u"Delete File", {u"C:\\one"}));
    journal.append(element(u"Restore File", {u"C:\\app\\old", u"C:\\app\\old.undo.0"}));
    journal.append(element(u"Delete File", {u"C:\\three"}));
    journal.drop_last();
    // drop_last has removed the third element, so two are committed.
    ASSERT_TRUE(journal.commit().ok());
    // One flush for each of the four journal files.
    EXPECT_EQ(machine.flushes, 4);
    // Committing forgets the rollback backups.
    EXPECT_FALSE(machine.file_exists(u"C:\\app\\old.undo.0"));
    journal.append(element(u"Delete Folder", {u"C:\\four"}));
    EXPECT_EQ(journal.committed_count(), 2u);
    EXPECT_EQ(journal.element_count(), 3u);

    // Keeps only the first element, dropping committed and uncommitted ones after it.
    ASSERT_TRUE(journal.truncate_to(1).ok());
    JournalRead read = journal.read();
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.elements.size(), 1u);
    EXPECT_EQ(read.elements[0].data, std::vector<std::u16string>{u"C:\\one"});
    // A journal opened afresh agrees.
    Journal reopened(machine);
    reopened.set_base(std::u16string(k_base));
    EXPECT_EQ(reopened.element_count(), 1u);
}

TEST(Journal, a_failed_append_leaves_no_partial_element) {
    MemoryMachine machine;
    Journal journal(machine);
    journal.set_base(std::u16string(k_base));
    journal.append(element(u"Delete File", {u"C:\\one"}));
    // The data file's append is the second call of the next element.
    machine.fail_call(2);
    // The failing append must leave the other files as they were, so reading still finds only the
    // first element.
    EXPECT_FALSE(journal.append(element(u"Delete File", {u"C:\\two"})).ok());
    JournalRead read = journal.read();
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.elements.size(), 1u);
}

TEST(Journal, a_new_base_takes_the_uncommitted_elements_along) {
    MemoryMachine machine;
    machine.add_folder(u"C:\\Logs");
    Journal journal(machine);
    journal.set_base(std::u16string(k_base));
    journal.append(element(u"Delete File", {u"C:\\one"}));
    // C:\Logs was added beforehand so the new base's folder exists.
    journal.set_base(u"C:\\Logs\\custom");
    EXPECT_EQ(journal.element_count(), 1u);
    Journal old_base(machine);
    old_base.set_base(std::u16string(k_base));
    // A fresh journal on the old base finds it empty, so the element moved rather than being
    // copied.
    EXPECT_EQ(old_base.element_count(), 0u);
}

TEST(Journal, disabled_writes_nothing) {
    MemoryMachine machine;
    Journal journal(machine);
    journal.set_base(std::u16string(k_base));
    journal.set_enabled(false);
    EXPECT_TRUE(journal.append(element(u"Delete File", {u"C:\\one"})).ok());
    // With the journal disabled, the append reports success without creating files or even the
    // cache folder.
    EXPECT_FALSE(journal.files_exist());
    EXPECT_FALSE(machine.folder_exists(u"C:\\Cache"));
}

}  // namespace
}  // namespace kv::changes::native
