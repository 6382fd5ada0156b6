// The archive statements over a recording fake of the library: what each statement asks for,
// what it stores, its progress texts and its cancel handling.
#include "media/archive_statements.h"

#include "base/errors.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"

#include <gtest/gtest.h>


namespace kv::media {
namespace {

using script::testing::RecordingHost;
using script::testing::ScriptFixture;

// Records every call and answers with `answer`; `during` runs inside the call (on the worker
// thread) with the progress callback, as the library would call it.
class FakeArchives : public ArchiveOperations {
public:
    // The request is stored before call runs, so the test still sees it when the fake throws.
    ArchiveOutcome extract(const ExtractRequest& r, const ArchiveProgress& progress) override {
        extracts.push_back(r);
        return call(progress);
    }
    ArchiveOutcome compress(const CompressRequest& r, const ArchiveProgress& progress) override {
        compresses.push_back(r);
        return call(progress);
    }
    ArchiveOutcome remove(const DeleteRequest& r, const ArchiveProgress& progress) override {
        deletes.push_back(r);
        return call(progress);
    }
    ArchiveOutcome test(const std::u16string& archive, const std::u16string& password,
                        const ArchiveProgress& progress) override {
        tests.push_back(archive + u"|" + password);
        return call(progress);
    }
    ArchiveOutcome list(const std::u16string& archive, const std::u16string& password,
                        std::vector<std::u16string>& names) override {
        lists.push_back(archive + u"|" + password);
        if (throws) throw ScriptError(throws);
        names = listed;
        return answer;
    }

    // This answer is returned when nothing is thrown; by default it is success with no error text.
    // A non-null throws turns every call into a ScriptError with that message, thrown after during
    // has run.
    ArchiveOutcome answer{true, {}};
    const char* throws = nullptr;
    std::vector<std::u16string> listed;
    // Called with the statement's progress callback inside extract, compress, remove and test.
    // list never calls it, since it gets no callback.
    std::function<void(const ArchiveProgress&)> during;
    std::vector<ExtractRequest> extracts;
    std::vector<CompressRequest> compresses;
    std::vector<DeleteRequest> deletes;
    // test and list record the archive and the password joined by a bar.
    std::vector<std::u16string> tests, lists;

private:
    ArchiveOutcome call(const ArchiveProgress& progress) {
        if (during) during(progress);
        if (throws) throw ScriptError(throws);
        return answer;
    }
};

struct ArchiveRun {
    // store is declared before vars, so it is built first and vars can be constructed over it.
    explicit ArchiveRun(const ScriptFixture& script) : payload(script.round_trip()), vars(store) {}
    script::RunResult run() {
        // The statements are registered at run time with the shared fake. The test sets the fake's
        // fields beforehand and reads its records afterwards.
        add_archive_statements(handlers, fake);
        script::Interpreter interpreter(payload, vars, {host, handlers, nullptr, nullptr, {}, {}, {}});
        return interpreter.run();
    }
    std::u16string get(std::u16string_view name) const { return store.get(name); }

    script::Payload payload;
    script::TVariableManager store;
    script::Variables vars;
    RecordingHost host;
    script::StatementHandlers handlers;
    std::shared_ptr<FakeArchives> fake = std::make_shared<FakeArchives>();
};


TEST(ExtractStatement, reads_paths_password_and_flags) {
    struct Case {
        std::u16string_view overwrite, flat;
        bool expect_overwrite, expect_keep_folders;
    };
    // Parameters 5 and 6 set overwrite and flat extraction. Lower-case "true" counts as true,
    // while "1" and "yes" do not. A true parameter 6 clears keep_folders.
    const Case cases[] = {
        {u"FALSE", u"FALSE", false, true},
        {u"true", u"FALSE", true, true},
        {u"-1", u"TRUE", true, false},   // parameter 6 true: every file into the destination
        {u"1", u"yes", false, true},     // only "TRUE" and "-1" are true
    };
    for (auto const& c : cases) {
        ScriptFixture f;
        f.add(u"Set Variable", {u"DIR", u"C:\\data\\"}).add(u"Set Variable", {u"PW", u"s3cret"});
        f.add(u"Extract 7Zip Archive", {u"$DIR$\\pack.7z", u"$DIR$\\out", u"$result$", u"$PW$", std::u16string(c.overwrite),
                                         std::u16string(c.flat)});
        ArchiveRun run(f);
        run.run();
        ASSERT_EQ(run.fake->extracts.size(), 1u);
        const ExtractRequest& r = run.fake->extracts[0];
        // DIR ends in a backslash and the path adds another after $DIR$, and the doubled backslash
        // becomes one. The lower-case $result$ is read back as RESULT.
        EXPECT_EQ(r.archive, u"C:\\data\\pack.7z");  // the doubled backslash collapsed
        EXPECT_EQ(r.destination, u"C:\\data\\out");
        EXPECT_EQ(r.password, u"s3cret");
        EXPECT_EQ(r.overwrite, c.expect_overwrite) << to_utf8(c.overwrite);
        EXPECT_EQ(r.keep_folders, c.expect_keep_folders) << to_utf8(c.flat);
        EXPECT_EQ(run.get(u"RESULT"), u"SUCCESS");
    }
}

// Each worker statement with the library's answer: "SUCCESS", the error text, or the message
// of an error inside the wrapper.
TEST(ArchiveStatements, result_variable_gets_success_or_the_error_text) {
    struct Case {
        std::u16string_view statement;
        std::vector<std::u16string> parameters;
        ArchiveOutcome answer;
        const char* throws;
        std::u16string_view expected;
    };
    // The result variable is parameter 3 for extract and test, 4 for delete and 10 for compress.
    // Both the library's error text and the message of a thrown ScriptError land in it, and the
    // script still finishes.
    const Case cases[] = {
        {u"Extract 7Zip Archive", {u"a.7z", u"out", u"R"}, {true, {}}, nullptr, u"SUCCESS"},
        {u"Extract 7Zip Archive", {u"a.7z", u"out", u"R", u"wrong"}, {false, u"#4"}, nullptr, u"#4"},
        {u"Test 7Zip Archive", {u"a.7z", u"", u"R"}, {true, {}}, nullptr, u"SUCCESS"},
        {u"Test 7Zip Archive", {u"cut.7z", u"", u"R"}, {false, u"#3"}, nullptr, u"#3"},
        {u"Delete 7Zip Archive", {u"a.7z", u"", u"x.txt", u"R"}, {true, {}}, nullptr, u"SUCCESS"},
        {u"Delete 7Zip Archive", {u"a.7z", u"", u"none.txt", u"R"}, {false, u"#12"}, nullptr, u"#12"},
        {u"Compress 7Zip Archive", {u"a.7z", u"", u"f.txt", u"", u"3", u"", u"", u"", u"", u"R"}, {true, {}}, nullptr,
         u"SUCCESS"},
        {u"Compress 7Zip Archive", {u"a.7z", u"", u"f.txt", u"", u"3", u"", u"", u"", u"", u"R"}, {}, "cannot load 'qor.lib'",
         u"cannot load 'qor.lib'"},
    };
    for (auto const& c : cases) {
        ScriptFixture f;
        f.add(std::u16string(c.statement), c.parameters);
        ArchiveRun run(f);
        run.fake->answer = c.answer;
        run.fake->throws = c.throws;
        EXPECT_EQ(run.run().end, script::RunEnd::Finished) << to_utf8(c.statement);
        EXPECT_EQ(run.get(u"R"), c.expected) << to_utf8(c.statement) << " " << to_utf8(c.expected);
    }
}

TEST(ArchiveStatements, empty_result_parameter_stores_nothing_and_still_works) {
    ScriptFixture f;
    f.add(u"Test 7Zip Archive", {u"a.7z", u"", u""});
    ArchiveRun run(f);
    run.run();
    EXPECT_EQ(run.fake->tests.size(), 1u);
    // With an empty result name the library call still happens, but no variable with an empty name
    // is created.
    EXPECT_FALSE(run.store.contains(u""));
}

TEST(ListStatement, entries_as_a_bar_list_or_an_error_marker) {
    struct Case {
        std::vector<std::u16string> listed;
        ArchiveOutcome answer;
        const char* throws;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {{u"a.txt", u"my file.txt"}, {true, {}}, nullptr, u"a.txt|\"my file.txt\""},
        {{u"bin/tool.exe", u"say \"hi\".txt", u"a|b"}, {true, {}}, nullptr, u"bin/tool.exe|\"say \"\"hi\"\".txt\"|\"a|b\""},
        {{}, {true, {}}, nullptr, u""},
        {{}, {false, u"#1"}, nullptr, u"#ERROR\\#1"},
        {{}, {}, "cannot load 'qor.lib'", u"#ERROR\\cannot load 'qor.lib'"},
    };
    for (auto const& c : cases) {
        ScriptFixture f;
        f.add(u"List 7Zip Archive", {u"C:\\\\x\\\\a.7z", u"pw", u"$NAMES$"});
        ArchiveRun run(f);
        run.fake->listed = c.listed;
        run.fake->answer = c.answer;
        run.fake->throws = c.throws;
        run.run();
        EXPECT_EQ(run.get(u"NAMES"), c.expected) << to_utf8(c.expected);
        ASSERT_EQ(run.fake->lists.size(), 1u);
        // The doubled backslashes in the parameter reach the library as single ones.
        EXPECT_EQ(run.fake->lists[0], u"C:\\x\\a.7z|pw");
    }
}

TEST(CompressStatement, level_mode_and_lists) {
    ScriptFixture f;
    // The parameters are archive, password, files, exclusions, level and base folder, then the
    // mode flags 7, 8 and 9, then the result variable.
    auto compress = [&](std::u16string level, std::u16string m2, std::u16string m0, std::u16string m1) {
        f.add(u"Compress 7Zip Archive", {u"new.7z", u"pw", u"C:\\a.txt|\"C:\\my docs\\b.txt\" | C:\\a.txt", u"*.tmp|*.bak",
                                          level, u"$BASE$", m2, m0, m1, u"R"});
    };
    f.add(u"Set Variable", {u"BASE", u"C:\\"});
    compress(u"4", u"", u"", u"");             // level 4, no flag: update
    compress(u"9", u"TRUE", u"", u"");         // out of range: level 4 stays; add only
    compress(u"0", u"TRUE", u"TRUE", u"");     // store; parameter 8 outranks 7: update
    compress(u"6", u"TRUE", u"TRUE", u"TRUE"); // parameter 9 outranks both: new archive
    compress(u"-1", u"", u"", u"");            // out of range: level 6 stays; no flag: update again
    ArchiveRun run(f);
    run.run();
    ASSERT_EQ(run.fake->compresses.size(), 5u);
    // An out-of-range level leaves the previous statement's level in place, so the level carries
    // over between statements of one run. Among the mode flags, 9 outranks 8 and 8 outranks 7.
    // With none of them set, the mode is Update.
    const std::pair<int, CompressMode> expected[] = {{4, CompressMode::Update},
                                                     {4, CompressMode::AddOnly},
                                                     {0, CompressMode::Update},
                                                     {6, CompressMode::NewArchive},
                                                     {6, CompressMode::Update}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.fake->compresses[i].level, expected[i].first) << i;
        EXPECT_EQ(run.fake->compresses[i].mode, expected[i].second) << i;
    }
    const CompressRequest& r = run.fake->compresses[0];
    // Blanks around entries end them unless quoted; duplicates are the library wrapper's to drop.
    EXPECT_EQ(r.files, (std::vector<std::u16string>{u"C:\\a.txt", u"C:\\my docs\\b.txt", u"C:\\a.txt"}));
    EXPECT_EQ(r.excluded, (std::vector<std::u16string>{u"*.tmp", u"*.bak"}));
    EXPECT_EQ(r.base_folder, u"C:\\");
    EXPECT_EQ(r.password, u"pw");
}

TEST(CompressStatement, level_that_is_no_decimal_integer_fails_the_statement) {
    // Empty text, letters, a $ form, a leading blank and a decimal point each fail the statement
    // with a runtime error before the library is called.
    for (auto level : {u"", u"x", u"$3", u" 3", u"3.0"}) {
        ScriptFixture f;
        f.add(u"Compress 7Zip Archive", {u"new.7z", u"", u"a.txt", u"", level, u"", u"", u"", u"", u"R"});
        ArchiveRun run(f);
        EXPECT_EQ(run.run().end, script::RunEnd::RuntimeError) << to_utf8(level);
        EXPECT_TRUE(run.fake->compresses.empty());
        EXPECT_TRUE(run.store.contains(u"R"));  // the result variable was created first
    }
}

TEST(DeleteStatement, entries_from_a_bar_list) {
    ScriptFixture f;
    f.add(u"Delete 7Zip Archive", {u"a.7z", u"pw", u"docs\\*.*|\"read me.txt\"", u"R"});
    ArchiveRun run(f);
    run.run();
    ASSERT_EQ(run.fake->deletes.size(), 1u);
    // The quoted entry loses its quotes and keeps its blank; the wildcard entry passes through as
    // written.
    EXPECT_EQ(run.fake->deletes[0].entries, (std::vector<std::u16string>{u"docs\\*.*", u"read me.txt"}));
    EXPECT_EQ(run.fake->deletes[0].password, u"pw");
}

TEST(ArchiveStatements, progress_captions) {
    struct Case {
        std::u16string_view statement;
        std::vector<std::u16string> parameters;
        std::u16string_view caption;
    };
    // The caption uses the file name without its bin/ folder, while Delete shows only the
    // percentage. The progress maximum is stored as 100.
    const Case cases[] = {
        {u"Extract 7Zip Archive", {u"a.7z", u"out", u"R"}, u"setup.exe, 42% complete"},
        {u"Test 7Zip Archive", {u"a.7z", u"", u"R"}, u"setup.exe, 42% complete"},
        {u"Compress 7Zip Archive", {u"a.7z", u"", u"f", u"", u"1", u"", u"", u"", u"", u"R"}, u"setup.exe, 42% complete"},
        {u"Delete 7Zip Archive", {u"a.7z", u"", u"x", u"R"}, u"42% complete"},
    };
    for (auto const& c : cases) {
        ScriptFixture f;
        f.add(std::u16string(c.statement), c.parameters);
        ArchiveRun run(f);
        bool go_on = false;
        // go_on holds what the statement's callback answered; true lets the library continue.
        run.fake->during = [&](const ArchiveProgress& progress) { go_on = progress(u"bin/setup.exe", 42); };
        run.run();
        EXPECT_TRUE(go_on) << to_utf8(c.statement);
        EXPECT_EQ(run.get(u"ZELK_thProgressText"), c.caption) << to_utf8(c.statement);
        EXPECT_EQ(run.get(u"ZELK_thProgress"), u"42") << to_utf8(c.statement);
        EXPECT_EQ(run.get(u"ZELK_thMax"), u"100") << to_utf8(c.statement);
    }
}

// The user cancels while the library works: the next progress report answers "stop", the
// library gives up with its cancelled number, and the cancel is noted (or ends the script).
TEST(ArchiveStatements, cancel_stops_the_library_and_runs_the_cancel_handling) {
    struct Case {
        std::u16string_view statement;
        std::vector<std::u16string> parameters;
        std::u16string_view label;
    };
    const Case cases[] = {
        {u"Extract 7Zip Archive", {u"a.7z", u"out", u"R"}, u"Cancel at Extract-7Zip Time"},
        {u"Test 7Zip Archive", {u"a.7z", u"", u"R"}, u"Cancel at Extract-7Zip Time"},
        {u"Compress 7Zip Archive", {u"a.7z", u"", u"f", u"", u"1", u"", u"", u"", u"", u"R"}, u"Cancel at Compress-7Zip Time"},
        {u"Delete 7Zip Archive", {u"a.7z", u"", u"x", u"R"}, u"Cancel at Delete-7Zip Time"},
    };
    // Each statement runs with ABORTONERROR off and on. With it off, the script reaches the
    // following Set Variable and ABORTEDONERROR holds TRUE. With it on, the script ends before
    // that step and FALSE is stored. Both cases report exactly one error to the host.
    for (bool abort_on_error : {false, true}) {
        for (auto const& c : cases) {
            ScriptFixture f;
            f.add(u"Set Variable", {u"ABORTONERROR", std::u16string(bool_text(abort_on_error))});
            f.add(std::u16string(c.statement), c.parameters);
            f.add(u"Set Variable", {u"AFTER", u"ran"});
            ArchiveRun run(f);
            bool go_on = true;
            run.fake->during = [&](const ArchiveProgress& progress) {
                run.store.add(u"ZELK_IsCancelled", u"TRUE");  // as the dialog's Cancel button does
                // The main thread passes the cancel on within its next wait.
                while (go_on) go_on = progress(u"big.bin", 10);
            };
            // Whatever the abort setting, this error text reaches the result variable.
            run.fake->answer = {false, u"#9"};
            run.run();
            // The loop in during ends only once a progress call answers stop, so a false go_on
            // proves the cancel reached the callback.
            EXPECT_FALSE(go_on);
            EXPECT_EQ(run.get(u"R"), u"#9") << to_utf8(c.statement);
            EXPECT_EQ(run.get(u"ABORTEDONERROR"), abort_on_error ? u"FALSE" : u"TRUE") << to_utf8(c.statement);
            EXPECT_EQ(run.store.contains(u"AFTER"), !abort_on_error) << to_utf8(c.statement);
            EXPECT_EQ(run.host.errors.size(), 1u) << to_utf8(c.statement);
        }
    }
}

}  // namespace
}  // namespace kv::media
