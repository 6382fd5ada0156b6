/*
 * Drives run_form_command with its output and error streams captured in memory and its files in a
 * scratch folder. t2b turns form text into a TPF0 binary and b2t turns it back. The tests check
 * round trips on an inline form and on the sample dialogs, and exit code 1 for bad files or output
 * and 2 for bad usage. They also check the exact error messages, that a failed run leaves an
 * existing output untouched, and the warning for text in the legacy code page.
 */
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "forms/command.h"
#include "forms/test_files.h"

namespace kv::forms {
namespace {

namespace fs = std::filesystem;

using test::read_file;
using test::write_file;

class FormCommand : public ::testing::Test {
protected:
    // An empty name gives the scratch folder itself, which the folder case relies on.
    std::string path(const char* name) const { return (m_dir / name).string(); }
    int run(std::vector<std::string> args) {
        // Both streams are cleared first, so each check sees only the messages of the latest call.
        m_out.str("");
        m_err.str("");
        return run_form_command(args, m_out, m_err);
    }

    test::ScratchFolder m_dir;
    std::ostringstream m_out, m_err;
};

// The #8211 outside the quotes is a character code that the round trip must write back exactly as
// given.
const char* const k_form =
    "object Welcome: TForm\n"
    "  Caption = 'Setup '#8211' Welcome'\n"
    "  object Next: TButton\n"
    "    Tag = 1\n"
    "  end\n"
    "end\n";

TEST_F(FormCommand, converts_text_to_binary_and_back) {
    write_file(path("welcome.txt"), k_form);
    ASSERT_EQ(run({"t2b", path("welcome.txt"), path("welcome.dfm")}), 0) << m_err.str();
    EXPECT_TRUE(read_file(path("welcome.dfm")).starts_with("TPF0"));
    ASSERT_EQ(run({"b2t", path("welcome.dfm"), path("again.txt")}), 0) << m_err.str();
    // The result must equal the source text exactly, so k_form is written in the layout the text
    // writer produces.
    EXPECT_EQ(read_file(path("again.txt")), k_form);
}

// The sample dialogs are kept in the layout our writer produces, so both conversions must
// give back the very same text.
TEST_F(FormCommand, sample_dialogs_convert_both_ways_unchanged) {
    ASSERT_FALSE(test::source_dir().empty()) << "KV_SOURCE_DIR is not set; run the tests through ctest";
    fs::path examples = test::source_dir() / "examples" / "hello" / "forms";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() != ".dfm") continue;  // the pages' rules files live beside them
        // The same two scratch files are reused and overwritten for every dialog.
        std::string binary = path("dialog.bin"), text = path("dialog.txt");
        ASSERT_EQ(run({"t2b", entry.path().string(), binary}), 0) << m_err.str();
        ASSERT_EQ(run({"b2t", binary, text}), 0) << m_err.str();
        EXPECT_EQ(read_file(text), read_file(entry.path())) << entry.path();
        ++count;
    }
    // At least three dialogs must be found, so an empty or wrong folder cannot pass.
    EXPECT_GE(count, 3);
}

TEST_F(FormCommand, bad_input_fails_with_a_message_and_leaves_the_output_alone) {
    write_file(path("broken.txt"), "object Welcome: TForm\n  Caption = 'open\nend\n");
    // The explicit length keeps the embedded zero bytes. TPF0 takes 0-3, TForm 4-9, the empty name
    // 10, Caption 11-18, the tag 19 and the length 20-23, so reading stops at 24, wanting 65535
    // bytes with none left.
    write_file(path("broken.dfm"), std::string("TPF0\x05TForm\x00\x07" "Caption\x0C\xFF\xFF\x00\x00", 24));
    write_file(path("existing"), "keep me");
    struct Case { std::vector<std::string> args; int code; std::string message; };
    // Code 1 is for inputs that cannot be read or converted; code 2 is for a missing output
    // argument, an unknown verb or no arguments at all.
    const Case cases[] = {
        {{"t2b", path("broken.txt"), path("existing")}, 1, path("broken.txt") + ": form text line 2, column 13: string not closed"},
        {{"b2t", path("broken.dfm"), path("existing")}, 1, path("broken.dfm") + ": damaged form file at offset 24: truncated: long string of 65535 bytes, only 0 left"},
        {{"b2t", path("broken.txt"), path("existing")}, 1, "offset 0: no TPF0 signature"},
        {{"t2b", path("broken.dfm"), path("existing")}, 1, path("broken.dfm") + ": already a binary form file"},
        {{"t2b", path("missing.txt"), path("existing")}, 1, "cannot open '" + path("missing.txt") + "' for reading"},
        {{"b2t", path(""), path("existing")}, 1, "' is a folder, not a form file"},
        {{"t2b", path("broken.txt")}, 2, "usage: form t2b"},
        {{"convert", "a", "b"}, 2, "usage: form t2b"},
        {{}, 2, "usage: form t2b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.code) << m_err.str();
        EXPECT_NE(m_err.str().find(c.message), std::string::npos) << m_err.str();
        // Checked after every case, so no failing run, usage errors included, may create or
        // overwrite the output.
        EXPECT_EQ(read_file(path("existing")), "keep me");
    }
}

TEST_F(FormCommand, a_text_in_the_legacy_code_page_is_read_as_windows_1252_with_a_warning) {
    // "Grüße €" as an old tool saved it: ü, ß and € are single bytes of Windows-1252.
    write_file(path("old.txt"), "object Old: TForm\n  Caption = 'Gr\xFC\xDF" "e \x80'\nend\n");
    ASSERT_EQ(run({"t2b", path("old.txt"), path("old.dfm")}), 0) << m_err.str();
    EXPECT_NE(m_err.str().find(path("old.txt") + ":2: warning: not UTF-8: read as Windows-1252"), std::string::npos) << m_err.str();
    ASSERT_EQ(run({"b2t", path("old.dfm"), path("back.txt")}), 0) << m_err.str();
    // The binary holds the decoded characters, so b2t writes the three non-ASCII ones as # codes.
    EXPECT_NE(read_file(path("back.txt")).find("Caption = 'Gr'#252#223'e '#8364"), std::string::npos) << read_file(path("back.txt"));
}

TEST_F(FormCommand, reports_an_output_that_cannot_be_written) {
    write_file(path("welcome.txt"), k_form);
    // The output's folder does not exist, so writing fails after a successful conversion and the
    // run exits with 1.
    EXPECT_EQ(run({"t2b", path("welcome.txt"), path("no-such-folder/welcome.dfm")}), 1);
    EXPECT_NE(m_err.str().find("cannot write '" + path("no-such-folder/welcome.dfm") + "'"), std::string::npos) << m_err.str();
}

}  // namespace
}  // namespace kv::forms
