/*
 * Tests `add_restart_rename`, which adds a line `target=source` as the last entry of the rename
 * section of INI-style text. The section is matched without regard to case or surrounding blanks,
 * but not by prefix. A missing section is appended at the end. The new line goes ahead of any
 * blank lines that precede the next section. An unterminated last line gets CRLF, and other line
 * ends stay as found.
 */
#include "changes/native/restart_rename.h"

#include <gtest/gtest.h>

namespace kv::changes::native {
namespace {

TEST(RestartRename, an_entry_goes_last_into_the_rename_section_and_nothing_else_moves) {
    struct Case {
        const char* name;
        std::string text, target, source, expected;
    };
    const Case cases[] = {
        {"no file yet", "", "NUL", "C:\\APP\\OLD.DLL", "[rename]\r\nNUL=C:\\APP\\OLD.DLL\r\n"},
        {"no section: added at the end, after a last line without its end", "[other]\r\na=1", "C:\\APP\\A.DLL",
         "C:\\APP\\MOVE.0", "[other]\r\na=1\r\n[rename]\r\nC:\\APP\\A.DLL=C:\\APP\\MOVE.0\r\n"},
        {"duplicate NUL lines are all kept, the new one last", "[rename]\r\nNUL=C:\\A\r\nNUL=C:\\B\r\n", "NUL", "C:\\C",
         "[rename]\r\nNUL=C:\\A\r\nNUL=C:\\B\r\nNUL=C:\\C\r\n"},
        {"before the next section and the blank lines ahead of it",
         "[Rename]\r\nNUL=C:\\A\r\n\r\n[other]\r\nx=y\r\n", "NUL", "C:\\B",
         "[Rename]\r\nNUL=C:\\A\r\nNUL=C:\\B\r\n\r\n[other]\r\nx=y\r\n"},
        {"an empty section in the middle, found without regard to case or spaces",
         "[a]\r\n  [ RENAME ]  \r\n[b]\r\n", "NUL", "C:\\X", "[a]\r\n  [ RENAME ]  \r\nNUL=C:\\X\r\n[b]\r\n"},
        {"a section named like it is another one", "[renamed]\r\nk=v\r\n", "NUL", "C:\\X",
         "[renamed]\r\nk=v\r\n[rename]\r\nNUL=C:\\X\r\n"},
        {"the section last, its last line without an end", "[rename]\r\nNUL=C:\\A", "NUL", "C:\\B",
         "[rename]\r\nNUL=C:\\A\r\nNUL=C:\\B\r\n"},
        {"bare LF ends of other lines stay as they are", "[x]\nk=v\n[rename]\n", "NUL", "C:\\B",
         "[x]\nk=v\n[rename]\nNUL=C:\\B\r\n"},
    };
    // Arguments are text, target and source, and the line is written as target=source with CRLF.
    for (const Case& c : cases) EXPECT_EQ(add_restart_rename(c.text, c.target, c.source), c.expected) << c.name;
}

}  // namespace
}  // namespace kv::changes::native
