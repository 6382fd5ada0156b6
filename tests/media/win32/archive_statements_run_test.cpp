// The five archive statements as the engine runs them: parameters read by the interpreter, the
// library call on a worker thread that the main thread waits for with a message wait, qor.lib
// loaded from the build's bin folder, real files.
#include "media/archive_statements.h"
#include "media/win32/qor_archive_operations.h"

#include "archive/archive_test_support.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"
#include "script/win32/worker_thread.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>

namespace kv::media {
namespace {

using namespace kv::archive::test;
using script::testing::RecordingHost;
using script::testing::ScriptFixture;

constexpr UINT k_cancel_message = WM_APP + 1;

// Polls `done` for at most ten seconds, so that a fault fails the test instead of hanging it.
bool wait_until(const std::function<bool()>& done) {
    ULONGLONG give_up = GetTickCount64() + 10000;
    while (!done()) {
        if (GetTickCount64() > give_up) return false;
        Sleep(1);
    }
    return true;
}

// The engine's worker, and a pump that takes a posted thread message for the user's Cancel.
class MessageHost : public RecordingHost {
public:
    explicit MessageHost(script::TVariableManager& store) : m_store(store) {}
    std::unique_ptr<script::WorkerThread> start_worker(std::function<void()> work) override {
        return script::win32::start_message_waiting_worker(std::move(work), [this] { pump_messages(); });
    }
    void pump_messages() override {
        RecordingHost::pump_messages();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == k_cancel_message) m_store.add(u"ZELK_IsCancelled", u"TRUE");
            DispatchMessageW(&message);
        }
    }

private:
    script::TVariableManager& m_store;
};

// Passes calls on to the library; `hold` makes the first progress report of a call post the
// Cancel to the main thread and keep the library waiting until the report answers "stop", so
// that the cancel always arrives while the library works.
class CancellingOperations : public ArchiveOperations {
public:
    CancellingOperations(std::shared_ptr<ArchiveOperations> inner, DWORD main_thread)
        : m_inner(std::move(inner)), m_main_thread(main_thread) {}
    ArchiveOutcome extract(const ExtractRequest& r, const ArchiveProgress& p) override {
        ArchiveOutcome outcome = m_inner->extract(r, held(p));
        extract_returned = true;
        return outcome;
    }
    ArchiveOutcome compress(const CompressRequest& r, const ArchiveProgress& p) override { return m_inner->compress(r, held(p)); }
    ArchiveOutcome remove(const DeleteRequest& r, const ArchiveProgress& p) override { return m_inner->remove(r, held(p)); }
    ArchiveOutcome test(const std::u16string& a, const std::u16string& pw, const ArchiveProgress& p) override {
        return m_inner->test(a, pw, held(p));
    }
    ArchiveOutcome list(const std::u16string& a, const std::u16string& pw, std::vector<std::u16string>& names) override {
        return m_inner->list(a, pw, names);
    }
    bool hold = false;
    bool deaf = false;  // with `hold`: ignore the stop until `release`
    std::atomic<bool> release = false;
    std::atomic<bool> extract_returned = false;

private:
    ArchiveProgress held(const ArchiveProgress& progress) {
        if (!hold) return progress;
        return [this, progress](const std::u16string& file, int percent) {
            PostThreadMessageW(m_main_thread, k_cancel_message, 0, 0);
            if (deaf)
                EXPECT_TRUE(wait_until([this] { return release.load(); }));
            else
                EXPECT_TRUE(wait_until([&] { return !progress(file, percent); }));
            return false;
        };
    }
    std::shared_ptr<ArchiveOperations> m_inner;
    DWORD m_main_thread;
};

std::u16string u16(const fs::path& p) { return p.u16string(); }

class ArchiveStatementRun : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("KV_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        auto library = std::make_shared<win32::QorArchiveOperations>(fs::path(bin).u16string(), u16(temp / "work"));
        operations = std::make_shared<CancellingOperations>(library, GetCurrentThreadId());
        make_sample_tree(temp / "src");
    }

    // Runs the script; the variables it set are in `store` afterwards.
    script::RunResult run(const ScriptFixture& script) {
        store.clear();
        script::Payload payload = script.round_trip();
        script::Variables vars(store);
        MessageHost host(store);
        script::StatementHandlers handlers;
        add_archive_statements(handlers, operations);
        script::Interpreter interpreter(payload, vars, {host, handlers, nullptr, nullptr, {}, {}, {}});
        script::RunResult result = interpreter.run();
        shown_errors = host.errors.size();
        return result;
    }
    std::u16string get(std::u16string_view name) const { return store.get(name); }

    // An archive of the sample tree made by our own writer.
    fs::path written_archive(const std::u16string& password = u"") {
        fs::path archive = temp / "made.7z";
        archive::WriteOptions options;
        options.level = 1;  // the fastest: the codecs have their own tests
        if (!password.empty()) options.password = password;
        archive::create_archive(archive.u16string(), items_of(temp / "src"), options);
        return archive;
    }

    TempFolder temp;
    script::TVariableManager store;
    std::shared_ptr<CancellingOperations> operations;
    size_t shown_errors = 0;
};

TEST_F(ArchiveStatementRun, extract_test_and_list_an_archive_made_by_our_writer) {
    fs::path archive = written_archive(u"pw");
    ScriptFixture f;
    f.add(u"Set Variable", {u"OUT", u16(temp / "out" / "deep")});
    f.add(u"Test 7Zip Archive", {u16(archive), u"pw", u"TESTED"});
    f.add(u"List 7Zip Archive", {u16(archive), u"pw", u"NAMES"});
    f.add(u"Extract 7Zip Archive", {u16(archive), u"$OUT$", u"EXTRACTED", u"pw", u"TRUE", u"FALSE"});
    ASSERT_EQ(run(f).end, script::RunEnd::Finished);
    EXPECT_EQ(get(u"TESTED"), u"SUCCESS");
    EXPECT_EQ(get(u"EXTRACTED"), u"SUCCESS");
    EXPECT_EQ(snapshot(temp / "out" / "deep"), snapshot(temp / "src"));
    std::u16string names = get(u"NAMES");
    EXPECT_NE(names.find(u"readme.txt"), std::u16string::npos) << to_utf8(names);
    EXPECT_NE(names.find(u"bin/tool.exe"), std::u16string::npos) << to_utf8(names);
    EXPECT_EQ(get(u"ZELK_thProgress"), u"100");
    EXPECT_NE(get(u"ZELK_thProgressText").find(u"% complete"), std::u16string::npos);
}

TEST_F(ArchiveStatementRun, compress_a_folder_then_delete_entries) {
    fs::path archive = temp / "new.7z";
    ScriptFixture f;
    f.add(u"Set Variable", {u"SRC", u16(temp / "src")});
    f.add(u"Compress 7Zip Archive",
          {u16(archive), u"", u"$SRC$\\*.*|$SRC$\\readme.txt", u"*.tmp", u"1", u"$SRC$", u"", u"", u"TRUE", u"MADE"});
    f.add(u"Delete 7Zip Archive", {u16(archive), u"", u"readme.txt|bin\\*.*", u"DELETED"});
    f.add(u"Delete 7Zip Archive", {u16(archive), u"", u"not-there.txt", u"MISSING"});
    f.add(u"List 7Zip Archive", {u16(archive), u"", u"NAMES"});
    f.add(u"Extract 7Zip Archive", {u16(archive), u16(temp / "out"), u"EXTRACTED", u"", u"TRUE", u"FALSE"});
    ASSERT_EQ(run(f).end, script::RunEnd::Finished);
    EXPECT_EQ(get(u"MADE"), u"SUCCESS");
    EXPECT_EQ(get(u"DELETED"), u"SUCCESS");
    EXPECT_EQ(get(u"MISSING"), u"#12");
    EXPECT_EQ(get(u"EXTRACTED"), u"SUCCESS");
    std::u16string names = get(u"NAMES");
    EXPECT_EQ(names.find(u"readme.txt"), std::u16string::npos) << to_utf8(names);
    EXPECT_EQ(names.find(u"bin/"), std::u16string::npos) << to_utf8(names);
    auto expected = snapshot(temp / "src");
    // Deleting bin\*.* empties the folder and keeps its own entry.
    std::erase_if(expected, [](auto& entry) {
        return entry.first == "readme.txt" || (entry.first.starts_with("bin/") && entry.first != "bin/");
    });
    EXPECT_EQ(snapshot(temp / "out"), expected);
}

TEST_F(ArchiveStatementRun, failures_give_error_texts_and_write_nothing) {
    fs::path archive = written_archive(u"right");
    fs::path cut = temp / "cut.7z";
    auto bytes = read_bytes(archive);
    bytes.resize(bytes.size() / 2);
    write_bytes(cut, bytes);
    fs::path hostile = temp / "hostile.7z";
    write_file(temp / "payload.txt", "payload");
    std::vector<archive::InputItem> items(2);
    for (auto& item : items) {
        item.source = (temp / "payload.txt").u16string();
        item.size = 7;
    }
    items[0].name = u"innocent.txt";
    items[1].name = u"../evil.txt";
    archive::create_archive(hostile.u16string(), items, archive::WriteOptions{});
    auto archive_before = read_bytes(archive);

    ScriptFixture f;
    f.add(u"Extract 7Zip Archive", {u16(archive), u16(temp / "wrong"), u"WRONG", u"nope", u"TRUE", u"FALSE"});
    f.add(u"Test 7Zip Archive", {u16(cut), u"right", u"CUT"});
    f.add(u"Extract 7Zip Archive", {u16(hostile), u16(temp / "x" / "out"), u"HOSTILE", u"", u"TRUE", u"FALSE"});
    f.add(u"List 7Zip Archive", {u16(temp / "none.7z"), u"", u"NONE"});
    f.add(u"Extract 7Zip Archive", {u16(archive), u16(temp / "payload.txt"), u"ONFILE", u"right", u"TRUE", u"FALSE"});
    // Nothing to add: refused, the archive stays as it was, even in the mode that replaces it.
    f.add(u"Compress 7Zip Archive", {u16(archive), u"right", u"", u"", u"5", u"", u"", u"", u"TRUE", u"EMPTY"});
    f.add(u"Compress 7Zip Archive",
          {u16(archive), u"right", u16(temp / "src" / "*.nothing"), u"", u"5", u"", u"", u"", u"TRUE", u"NOMATCH"});
    ASSERT_EQ(run(f).end, script::RunEnd::Finished);
    EXPECT_EQ(get(u"WRONG"), u"#4");
    EXPECT_TRUE(fs::is_directory(temp / "wrong"));  // created first, and left empty
    EXPECT_TRUE(fs::is_empty(temp / "wrong"));
    EXPECT_EQ(get(u"CUT").substr(0, 1), u"#");
    EXPECT_EQ(get(u"HOSTILE"), u"#6");
    EXPECT_FALSE(fs::exists(temp / "x" / "out" / "innocent.txt"));
    EXPECT_FALSE(fs::exists(temp / "x" / "evil.txt"));
    EXPECT_EQ(get(u"NONE"), u"#ERROR\\#1");
    EXPECT_TRUE(get(u"ONFILE").starts_with(u"cannot create the folder")) << to_utf8(get(u"ONFILE"));
    EXPECT_EQ(read_file(temp / "payload.txt"), "payload");
    EXPECT_EQ(get(u"EMPTY"), u"#13");
    EXPECT_EQ(get(u"NOMATCH"), u"#12");
    EXPECT_EQ(read_bytes(archive), archive_before);
}

TEST_F(ArchiveStatementRun, cancel_stops_the_library_and_goes_on_when_told_to) {
    fs::path archive = written_archive();
    operations->hold = true;
    ScriptFixture f;
    f.add(u"Set Variable", {u"ABORTONERROR", u"FALSE"});
    f.add(u"Extract 7Zip Archive", {u16(archive), u16(temp / "out"), u"EXTRACTED", u"", u"TRUE", u"FALSE"});
    f.add(u"Set Variable", {u"AFTER", u"ran"});
    ASSERT_EQ(run(f).end, script::RunEnd::Finished);
    EXPECT_EQ(get(u"EXTRACTED"), u"#9");
    EXPECT_EQ(get(u"ABORTEDONERROR"), u"TRUE");
    EXPECT_EQ(get(u"AFTER"), u"ran");
    EXPECT_EQ(shown_errors, 1u);
    // A cancelled extraction leaves no half-written file behind.
    if (fs::exists(temp / "out")) {
        for (auto& entry : fs::recursive_directory_iterator(temp / "out"))
            EXPECT_NE(entry.path().extension(), fs::path(".kvpart")) << entry.path().string();
    }
}

// A library call that does not stop is left behind by the watchdog; the script goes on, and
// the thread ends by itself later without harm.
TEST_F(ArchiveStatementRun, worker_deaf_to_the_cancel_is_abandoned) {
    fs::path archive = written_archive();
    operations->hold = true;
    operations->deaf = true;
    ScriptFixture f;
    f.add(u"Set Variable", {u"ABORTONERROR", u"FALSE"});
    f.add(u"Set Variable", {u"ZELK_TIMEOUT", u"1"});
    f.add(u"Extract 7Zip Archive", {u16(archive), u16(temp / "out"), u"EXTRACTED", u"", u"TRUE", u"FALSE"});
    f.add(u"Set Variable", {u"AFTER", u"ran"});
    ASSERT_EQ(run(f).end, script::RunEnd::Finished);
    EXPECT_EQ(get(u"EXTRACTED"), u"#9");
    EXPECT_EQ(get(u"ABORTEDONERROR"), u"TRUE");
    EXPECT_EQ(get(u"AFTER"), u"ran");
    EXPECT_FALSE(operations->extract_returned);
    operations->release = true;
    ASSERT_TRUE(wait_until([&] { return operations->extract_returned.load(); }));
}

}  // namespace
}  // namespace kv::media
