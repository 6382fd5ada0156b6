/*
 * Checks DialogLayer over a fake platform whose FakeWorld holds files, hosts, queued user answers
 * and timer counts. The pure helpers for placement, result text, rules files and paths are tested
 * first, each on its own. The Dialogs fixture writes three form files with their rules into the
 * world, calls InitDialogs with their folder, and then drives LoadDialog, ShowDialog,
 * HideCurrentDialog and FreeDialogs against keys. PageWorker adds a variable store attached to the
 * layer and steps the fake timer one expiry at a time. This shows how run_page_worker starts the
 * work, refreshes the page, publishes the cancel flag and ends the wait.
 */
#include "wizard/dialog_layer.h"

#include "base/numbers.h"
#include "base/text.h"
#include "fake_dialogs.h"

#include <gtest/gtest.h>

namespace kv::wizard {
namespace {

using testing::FakeDialogPlatform;
using testing::FakeHost;
using testing::FakeWorld;
using testing::bytes_of;
using testing::form_file;

// Rects read as left, top, width, height. A centred 400 by 300 dialog on the 1000 by 800 screen
// lands at (1000-400)/2 = 300 and (800-300)/2 = 250. A dialog of the same size as the last one,
// with no recentring asked for, takes the last one's corner. remember_size is true exactly when
// the dialog is centred.
TEST(Placement, centres_new_sizes_and_keeps_the_place_of_equal_ones) {
    const Rect screen{0, 0, 1000, 800};
    const Rect last{40, 30, 400, 300};
    struct Case { const char* what; Rect dialog; bool recentre; Placement expected; };
    const Case cases[] = {
        {"first show is centred", {0, 0, 400, 300}, true, {300, 250, true}},
        {"same size stays where the last one was", {0, 0, 400, 300}, false, {40, 30, false}},
        {"other width is centred", {0, 0, 500, 300}, false, {250, 250, true}},
        {"other height is centred", {0, 0, 400, 200}, false, {300, 300, true}},
    };
    for (auto const& c : cases) {
        Placement got = place_dialog(c.dialog, last, c.recentre, screen);
        EXPECT_EQ(got.left, c.expected.left) << c.what;
        EXPECT_EQ(got.top, c.expected.top) << c.what;
        EXPECT_EQ(got.remember_size, c.expected.remember_size) << c.what;
    }
    // With the work area starting at 100, 50, the centred corner shifts by that offset: 100+300 =
    // 400 and 50+250 = 300.
    Placement offset = place_dialog({0, 0, 400, 300}, last, true, {100, 50, 1000, 800});
    EXPECT_EQ(offset.left, 400);  // the work area need not start at the screen's corner
    EXPECT_EQ(offset.top, 300);
}

// Codes 0, 2, 6 and 7 have fixed names. Code 12 answers the passed control name upper-cased, and
// any other code ignores the name.
TEST(ResultText, names_each_code) {
    struct Case { int code; std::u16string_view name; std::u16string_view text; };
    const Case cases[] = {
        {0, u"", u"NOTMODAL"}, {2, u"", u"CANCEL"}, {6, u"", u"NEXT"}, {7, u"", u"BACK"},
        {12, u"btnRepair", u"BTNREPAIR"},
        {6, u"ignored", u"NEXT"},  // a name only counts with its own code
    };
    for (auto const& c : cases) EXPECT_EQ(result_text(c.code, c.name), c.text) << c.code;
}

// The leading UTF-8 byte order mark is dropped. Both CRLF and LF end a line, and a closing line
// end adds no empty item. An item holding blanks comes back quoted.
TEST(RulesFile, lines_become_comma_text) {
    struct Case { const char* bytes; std::u16string_view text; };
    const Case cases[] = {
        {"", u""},
        {"\xEF\xBB\xBFIF (A.Checked = True)  THEN  B.Enabled := True;\r\n",
         u"\"IF (A.Checked = True)  THEN  B.Enabled := True;\""},
        {"one\r\ntwo\nthree", u"one,two,three"},
        {"x\r\n\r\ny", u"x,,y"},  // empty lines are kept
    };
    for (auto const& c : cases) EXPECT_EQ(rules_comma_text(bytes_of(c.bytes)), c.text) << c.bytes;
}

// The dialog file is the folder plus the name plus ".dfm". The rules file adds ".qorf" to that
// whole path.
TEST(DialogFiles, paths_follow_the_dialog_name) {
    EXPECT_EQ(dialog_file_path(u"C:\\t\\qor1\\", u"welcome"), u"C:\\t\\qor1\\welcome.dfm");
    EXPECT_EQ(rules_file_path(u"C:\\t\\qor1\\welcome.dfm"), u"C:\\t\\qor1\\welcome.dfm.qorf");
}

// Creates welcome and folder at the same size and finish at another size, for the placement tests.
// Every dialog gets the same two-line rules file.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        add_dialog(u"welcome", 400, 300);
        add_dialog(u"folder", 400, 300);
        add_dialog(u"finish", 500, 360);
        // The folder is handed over after the files exist and before any LoadDialog.
        layer.InitDialogs(u"C:\\s\\");
    }
    void add_dialog(std::u16string name, int width, int height) {
        world.files[u"C:\\s\\" + name + u".dfm"] = form_file(width, height);
        world.files[u"C:\\s\\" + name + u".dfm.qorf"] = bytes_of("rule one\r\nrule two\r\n");
    }
    // Casts the host the layer keeps under a key to the fake's type. Call it only for a loaded
    // key, because find answers null for any other key.
    FakeHost& host(std::u16string_view key) { return static_cast<FakeHost&>(*layer.find(key)); }
    // Answers the DialogError text of a failed load, or "loaded" when the load succeeds.
    std::string load_error(std::u16string_view key, std::u16string_view path) {
        try {
            layer.LoadDialog(key, path);
        } catch (const DialogError& error) {
            return error.what();
        }
        return "loaded";
    }

    // The members must stay in this order: they are built in declaration order, the platform
    // refers to the world, and the layer refers to the platform.
    FakeWorld world;
    FakeDialogPlatform platform{world};
    DialogLayer layer{platform};
};

TEST_F(Dialogs, loading_registers_the_host_under_its_key) {
    // Keys are text. LoadDialog answers the new window's handle, and find gives that same handle
    // back.
    uintptr_t window = layer.LoadDialog(u"3", u"C:\\s\\welcome.dfm");
    ASSERT_NE(layer.find(u"3"), nullptr);
    EXPECT_EQ(layer.find(u"3")->handle(), window);
    EXPECT_EQ(host(u"3").name, u"welcome.dfm");
    // Each line of the rules file reaches the host as one quoted item of a comma text.
    EXPECT_EQ(host(u"3").rules, u"\"rule one\",\"rule two\"");
    EXPECT_EQ(layer.find(u"4"), nullptr);
    EXPECT_EQ(world.directory, u"C:\\start\\");  // changed to the dialog's folder only while loading
}

TEST_F(Dialogs, bad_files_fail_naming_the_file_and_keep_the_older_dialog) {
    // This form file starts like a form but stops short. Its rules file is empty but present, so
    // only the form itself can fail.
    world.files[u"C:\\s\\damaged.dfm"] = bytes_of("TPF0\x05TForm");
    world.files[u"C:\\s\\damaged.dfm.qorf"] = {};
    // This form is valid but has no rules file, so the load fails on the rules alone.
    world.files[u"C:\\s\\norules.dfm"] = form_file(10, 10);
    // Loads a good dialog under key 1 first, so each failed load can be checked to leave it in
    // place.
    layer.LoadDialog(u"1", u"C:\\s\\welcome.dfm");
    struct Case { const char* what; std::u16string_view path; const char* message_part; };
    const Case cases[] = {
        {"missing form", u"C:\\s\\missing.dfm", "cannot read dialog file 'C:\\s\\missing.dfm'"},
        {"damaged form", u"C:\\s\\damaged.dfm", "dialog file 'C:\\s\\damaged.dfm' is damaged: "},
        {"missing rules", u"C:\\s\\norules.dfm", "cannot read rules file 'C:\\s\\norules.dfm.qorf'"},
    };
    for (auto const& c : cases) {
        // load_error is called a second time only to show the text when the check fails, and that
        // call also fails.
        EXPECT_NE(load_error(u"1", c.path).find(c.message_part), std::string::npos) << c.what << ": " << load_error(u"1", c.path);
        ASSERT_NE(layer.find(u"1"), nullptr) << c.what;
        EXPECT_EQ(host(u"1").name, u"welcome.dfm") << c.what;
    }
    // A failed load leaves no extra host in the world.
    EXPECT_EQ(world.hosts.size(), 1u);
}

// Loading a key again destroys the old host, so one host and one key remain.
TEST_F(Dialogs, reloading_a_key_replaces_its_host) {
    layer.LoadDialog(u"1", u"C:\\s\\welcome.dfm");
    layer.LoadDialog(u"1", u"C:\\s\\finish.dfm");
    EXPECT_EQ(world.hosts.size(), 1u);
    EXPECT_EQ(host(u"1").name, u"finish.dfm");
    EXPECT_EQ(layer.count(), 1u);
}

TEST_F(Dialogs, modal_show_waits_for_the_user_and_answers_the_code) {
    layer.LoadDialog(u"0", u"C:\\s\\welcome.dfm");
    // The show takes the first queued answer: the named-control code together with its control
    // name.
    world.answers = {{k_code_named, u"btnRepair"}};
    ShowResult result = layer.ShowDialog(u"0", ShowMode::Modal, false);
    EXPECT_EQ(result.code, k_code_named);
    EXPECT_EQ(result.name, u"btnRepair");
    EXPECT_EQ(world.handled_messages, 3);
    EXPECT_TRUE(host(u"0").visible);  // pages stay up until the next one replaces them
    EXPECT_EQ(world.directory, u"C:\\start\\");
}

// While the tray query answers true, the window is created but kept hidden. show_deferred shows it
// once it answers false.
TEST_F(Dialogs, a_page_shown_while_the_wizard_is_in_the_tray_waits_for_it) {
    layer.LoadDialog(u"0", u"C:\\s\\welcome.dfm");
    bool in_tray = true;
    layer.set_tray_query([&] { return in_tray; });
    ShowResult result = layer.ShowDialog(u"0", ShowMode::NonModal, false);
    EXPECT_NE(result.window, 0u);
    EXPECT_FALSE(host(u"0").visible);
    // The click on the tray icon brings the wizard back and shows the page, once.
    in_tray = false;
    EXPECT_EQ(layer.show_deferred(), result.window);
    EXPECT_TRUE(host(u"0").visible);
    // The page is hidden by hand so the test can see that a second show_deferred has nothing left
    // to show and answers 0.
    host(u"0").visible = false;
    EXPECT_EQ(layer.show_deferred(), 0u);
    EXPECT_FALSE(host(u"0").visible);
}

// A silent show answers Next in both modes without making a window visible or handling any
// message.
TEST_F(Dialogs, silent_show_answers_next_without_a_window) {
    layer.LoadDialog(u"0", u"C:\\s\\welcome.dfm");
    for (ShowMode mode : {ShowMode::Modal, ShowMode::NonModal}) {
        ShowResult result = layer.ShowDialog(u"0", mode, true);
        EXPECT_EQ(result.code, k_code_next);
        EXPECT_EQ(result.window, 0u);
    }
    EXPECT_FALSE(host(u"0").visible);
    EXPECT_EQ(world.handled_messages, 0);
}

TEST_F(Dialogs, equal_sizes_keep_the_place_and_other_sizes_are_centred) {
    layer.LoadDialog(u"0", u"C:\\s\\welcome.dfm");
    layer.LoadDialog(u"1", u"C:\\s\\folder.dfm");
    layer.LoadDialog(u"2", u"C:\\s\\finish.dfm");
    world.answers = {{k_code_next, u""}, {k_code_next, u""}};
    // The drag moves the first page's corner to 10, 20 before it is answered.
    world.drag = Rect{10, 20, 0, 0};  // the user drags the first page before pressing Next
    layer.ShowDialog(u"0", ShowMode::Modal, false);
    EXPECT_EQ(host(u"0").rect, (Rect{10, 20, 400, 300}));
    layer.ShowDialog(u"1", ShowMode::Modal, false);
    // The folder page has the same size as welcome, so it takes the dragged corner and not the
    // centre.
    EXPECT_EQ(host(u"1").rect, (Rect{10, 20, 400, 300}));
    // Showing the next page hides the one before it.
    EXPECT_FALSE(host(u"0").visible);
    ShowResult shown = layer.ShowDialog(u"2", ShowMode::NonModal, false);
    // Finish has a new size, so it is centred again, at 250, 220.
    EXPECT_EQ(host(u"2").rect, (Rect{250, 220, 500, 360}));
    EXPECT_EQ(shown.window, host(u"2").handle());
    EXPECT_TRUE(host(u"2").non_modal);

    // Hiding the current page also clears the layer's shown page.
    layer.HideCurrentDialog();
    EXPECT_FALSE(host(u"2").visible);
    EXPECT_EQ(layer.shown(), nullptr);
}

TEST_F(Dialogs, free_destroys_every_host) {
    layer.LoadDialog(u"0", u"C:\\s\\welcome.dfm");
    layer.LoadDialog(u"1", u"C:\\s\\folder.dfm");
    // Destroys every host in the world and forgets every key.
    layer.FreeDialogs();
    EXPECT_TRUE(world.hosts.empty());
    EXPECT_EQ(layer.find(u"0"), nullptr);
}

// The worker a progress page's timer starts. Threads stand in as calls: the test decides at
// which timer expiry the started work runs, so every step of the state machine is seen.
class PageWorker : public Dialogs {
protected:
    // Both waits return at once and abandoning does nothing. The work runs only when the test
    // calls the function the starter stored.
    struct InlineThread : script::WorkerThread {
        bool wait(uint32_t) override { return true; }
        void abandon() override {}
    };
    void SetUp() override {
        Dialogs::SetUp();
        // The page worker reads and writes its ZELK_ variables through this store, so it must be
        // attached before run_page_worker.
        layer.attach(&variables);
        layer.LoadDialog(u"0", u"C:\\s\\welcome.dfm");
        layer.LoadDialog(u"1", u"C:\\s\\folder.dfm");
    }
    // Stores the work instead of running it and answers a thread that never blocks.
    WorkerStarter starter() {
        return [this](std::function<void()> work) {
            started = std::move(work);
            return std::make_unique<InlineThread>();
        };
    }
    // The work runs before the timer's expiry number `at`; earlier expiries see `before`.
    void run_work_at(int at, std::function<void()> before = {}) {
        // Runs before each timer expiry, while world.ticks still counts the expiries already done.
        // With at = 4, the work runs when ticks is 3, that is, just before the fourth expiry.
        world.between_ticks = [this, at, before] {
            if (before) before();
            if (world.ticks + 1 == at && started) started();
        };
    }
    // Sets the four variables the page reads for its progress. Position 3 of maximum 4 shows as 75
    // percent.
    void report(std::u16string_view text, int64_t position, int64_t maximum) {
        store.add(u"ZELK_thProgressText", text);
        store.add(u"ZELK_thMin", u"0");
        store.add(u"ZELK_thMax", to_text(maximum));
        store.add(u"ZELK_thProgress", to_text(position));
    }
    // Answers the text of whatever run_page_worker throws, or "ran" when it throws nothing.
    std::string run_error(std::function<void()> work) {
        try {
            layer.run_page_worker(std::move(work), starter());
        } catch (const std::exception& error) {
            return error.what();
        }
        return "ran";
    }

    // The store comes before the Variables that wraps it. That order is needed because members are
    // built in declaration order.
    script::TVariableManager store;
    script::Variables variables{store};
    std::function<void()> started;
};

TEST_F(PageWorker, the_timer_starts_the_work_shows_its_progress_and_ends_the_wait) {
    layer.ShowDialog(u"0", ShowMode::NonModal, false);
    FakeHost& page = host(u"0");
    PageWorkerState seen_before_start;
    bool ran = false;
    // Before the first expiry the page has start set but not started. The first expiry starts the
    // work. Reports of 1/4 and 3/4 before expiries 2 and 3 show as 25 and 75. The work runs before
    // expiry 4, which shows 75 again and ends the wait.
    run_work_at(4, [&] {
        if (world.ticks == 0) seen_before_start = page.worker;
        if (world.ticks == 1) report(u"Copying", 1, 4);
        if (world.ticks == 2) report(u"Copying", 3, 4);
    });
    layer.run_page_worker([&] { ran = true; }, starter());

    EXPECT_TRUE(ran);
    EXPECT_TRUE(seen_before_start.start);
    EXPECT_FALSE(seen_before_start.started);
    EXPECT_EQ(world.ticks, 4);
    // The first expiry starts the work; each later one refreshes the page.
    const std::vector<std::pair<std::u16string, int>> shown = {{u"Copying", 25}, {u"Copying", 75}, {u"Copying", 75}};
    EXPECT_EQ(page.progress, shown);
    // After the work ends, the finished flag is TRUE, the cancelled flag is FALSE, and the page
    // answers the worker-finished code.
    EXPECT_EQ(store.get(u"ZELK_thFinished"), u"TRUE");
    EXPECT_EQ(store.get(u"ZELK_thCancelled"), u"FALSE");
    EXPECT_EQ(page.result, k_code_worker_finished);
    // The wait is over: the next expiry switches the timer off for good.
    EXPECT_TRUE(page.worker.finish);
    EXPECT_FALSE(page.worker.started);
    ASSERT_TRUE(page.timer_on);
    // The tick answers false, which switches the timer off, and the finish flag is cleared with
    // it.
    EXPECT_FALSE(page.tick());
    EXPECT_FALSE(page.worker.finish);
}

TEST_F(PageWorker, a_cancel_reaches_the_work_through_the_published_flag) {
    layer.ShowDialog(u"0", ShowMode::NonModal, false);
    std::u16string flag_seen;
    // The user cancels after the start; the work looks at the published flag before it ends.
    run_work_at(4, [&] {
        // The cancel is set before the third expiry. An expiry copies it to ZELK_thCancelled, and
        // the work reads that variable when it runs before the fourth expiry.
        if (world.ticks == 2) store.add(u"ZELK_IsCancelled", u"TRUE");
    });
    layer.run_page_worker([&] { flag_seen = store.get(u"ZELK_thCancelled"); }, starter());
    EXPECT_EQ(flag_seen, u"TRUE");
}

TEST_F(PageWorker, a_minimized_page_is_not_refreshed_but_still_ends_the_wait) {
    layer.ShowDialog(u"0", ShowMode::NonModal, false);
    // A minimized page is skipped when the progress is refreshed, but its result is still set when
    // the work ends.
    host(u"0").iconic = true;
    run_work_at(3);
    layer.run_page_worker([] {}, starter());
    EXPECT_TRUE(host(u"0").progress.empty());
    EXPECT_EQ(host(u"0").result, k_code_worker_finished);
}

TEST_F(PageWorker, without_a_page_on_screen_nothing_starts) {
    // The finished flag is set beforehand, to show that a refused run leaves it as it was.
    store.add(u"ZELK_thFinished", u"TRUE");
    EXPECT_EQ(run_error([] {}), k_no_progress_page);  // nothing shown yet
    world.answers = {{k_code_next, u""}};
    layer.ShowDialog(u"0", ShowMode::Modal, false);
    // A modal page stops being the page on screen once it is answered, so it cannot host the work.
    EXPECT_EQ(run_error([] {}), k_no_progress_page);  // a modal page is gone once answered
    layer.ShowDialog(u"1", ShowMode::NonModal, false);
    layer.HideCurrentDialog();
    // A non-modal page that has been hidden does not count either. None of the three refusals
    // starts work or runs the timer.
    EXPECT_EQ(run_error([] {}), k_no_progress_page);
    EXPECT_FALSE(started);
    EXPECT_EQ(store.get(u"ZELK_thFinished"), u"TRUE");
    EXPECT_EQ(world.ticks, 0);
}

TEST_F(PageWorker, failures_of_the_work_or_its_start_are_raised_after_the_wait) {
    layer.ShowDialog(u"0", ShowMode::NonModal, false);
    run_work_at(2);
    // The work's exception is held until the wait ends, then raised with its own text. The
    // finished flag is still set.
    EXPECT_EQ(run_error([] { throw std::runtime_error("package damaged"); }), "package damaged");
    EXPECT_EQ(store.get(u"ZELK_thFinished"), u"TRUE");

    // Once the wait is over the timer stops; the next worker switches it on again.
    EXPECT_FALSE(host(u"0").tick());
    // The count is reset so the next wait can be measured on its own.
    world.ticks = 0;
    std::string failed;
    try {
        layer.run_page_worker([] {}, [](std::function<void()>) -> std::unique_ptr<script::WorkerThread> {
            throw std::runtime_error("no thread");
        });
    } catch (const std::exception& error) {
        failed = error.what();
    }
    EXPECT_EQ(failed, "no thread");
    // The start failure comes out at the first expiry, which is when the starter is called.
    EXPECT_EQ(world.ticks, 1);
}

TEST_F(PageWorker, a_silent_run_starts_the_work_at_once) {
    // In a silent run there is no page, so the starter is called at once and the timer never runs.
    variables.set_silent(true);
    bool ran = false;
    layer.run_page_worker([&] { ran = true; }, [](std::function<void()> work) {
        work();
        return std::make_unique<InlineThread>();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(world.ticks, 0);
    EXPECT_EQ(store.get(u"ZELK_thFinished"), u"TRUE");
}

// The worker query tells whether a statement is running. With it false, a tick refreshes nothing.
// With it true, only a tick of the page on screen, page 1, shows 1 of 2 as 50 and copies the
// cancel flag.
TEST_F(PageWorker, while_a_statement_works_only_the_page_on_screen_refreshes) {
    bool running = false;
    layer.set_worker_query([&] { return running; });
    layer.ShowDialog(u"1", ShowMode::NonModal, false);
    report(u"Extracting", 1, 2);
    store.add(u"ZELK_IsCancelled", u"TRUE");
    EXPECT_TRUE(host(u"1").tick());
    EXPECT_TRUE(host(u"1").progress.empty());
    running = true;
    EXPECT_TRUE(host(u"0").tick());
    EXPECT_TRUE(host(u"1").progress.empty());
    EXPECT_TRUE(host(u"1").tick());
    ASSERT_EQ(host(u"1").progress.size(), 1u);
    EXPECT_EQ(host(u"1").progress[0].second, 50);
    EXPECT_EQ(store.get(u"ZELK_thCancelled"), u"TRUE");
}

}  // namespace
}  // namespace kv::wizard
