/*
 * Tests the native file-overwrite and error decisions. `source_is_newer` compares version first,
 * then file time. `NativeDialogs` reads its policy from NATIVE_OVERWRITE, NATIVE_OVERWRITE_OLDER
 * and NATIVE_ERROR and asks the scripted prompts only when the policy leaves the choice open. A
 * "to all" answer rewrites the policy variable so later calls skip the prompt. Cancel turns into
 * Abort and sets ZELK_IsCancelled. `DialogRig` bundles the memory machine, the prompts, the
 * variables and the trace that each fresh `NativeDialogs` is bound to.
 */
#include "changes/native/native_policies.h"

#include "base/text.h"
#include "memory_machine.h"
#include "native_run.h"

#include <gtest/gtest.h>

namespace kv::changes::native {
namespace {

using testing::MemoryMachine;
using testing::ScriptedPrompts;

// These versions differ only in their last part, so v1_1 is newer than v1 solely by build number.
constexpr FileVersion v1{1, 0, 0, 0}, v2{2, 0, 0, 0}, v1_1{1, 0, 0, 1};

// When both files carry versions, only the versions count: a higher version wins even with an
// older time. When the target has no version, the times decide. A source without a version against
// a versioned target is never newer.
TEST(SourceIsNewer, versions_first_then_times) {
    struct Case {
        FileFacts source, target;
        bool newer;
        const char* why;
    };
    const Case cases[] = {
        {{v2, 10}, {v1, 20}, true, "higher version, older date"},
        {{v1, 20}, {v2, 10}, false, "lower version, newer date"},
        {{v1, 20}, {v1, 10}, false, "equal versions are not newer"},
        {{v1_1, 0}, {v1, 0}, true, "the build number decides last"},
        {{std::nullopt, 20}, {std::nullopt, 10}, true, "no versions: the later file"},
        {{v1, 20}, {std::nullopt, 10}, true, "target without version: by time"},
        {{v1, 10}, {std::nullopt, 20}, false, "target without version and newer on disk stays"},
        {{std::nullopt, 20}, {v1, 10}, false, "only the source without version"},
    };
    for (const auto& c : cases) EXPECT_EQ(source_is_newer(c.source, c.target), c.newer) << c.why;
}

// `dialogs()` builds a new `NativeDialogs` on each call, referring to the rig's members, so the
// rig must outlive it. The title "Setup" reappears as the prefix of the error prompt.
struct DialogRig {
    MemoryMachine machine;
    ScriptedPrompts prompts;
    script::TVariableManager store;
    script::Variables vars{store};
    std::vector<std::u16string> trace;
    NativeDialogs dialogs(bool silent = false) {
        return NativeDialogs({prompts, machine, vars, [this](std::u16string_view l) { trace.emplace_back(l); }, {}, u"Setup", silent});
    }
};

// ALWAYS overwrites a newer source, and an older one only when NATIVE_OVERWRITE_OLDER is TRUE.
// NEVER always keeps. PROMPT keeps an older source without asking. An unknown policy such as
// "whatever" asks. NoToAll leaves NEVER and YesToAll leaves ALWAYS, while Cancel aborts without
// changing the policy.
TEST(OverwriteDecision, policy_and_files_decide_whether_to_ask) {
    struct Case {
        const char16_t* policy;
        const char16_t* older_too;
        std::optional<FileVersion> source, target;
        std::optional<PromptAnswer> answer;  // the prompt is expected when set
        OverwriteAnswer expected;
        const char16_t* policy_after;
    };
    const Case cases[] = {
        {u"ALWAYS", u"FALSE", v2, v1, std::nullopt, OverwriteAnswer::Overwrite, u"ALWAYS"},
        {u"ALWAYS", u"FALSE", v1, v2, std::nullopt, OverwriteAnswer::Keep, u"ALWAYS"},
        {u"ALWAYS", u"TRUE", v1, v2, std::nullopt, OverwriteAnswer::Overwrite, u"ALWAYS"},
        {u"NEVER", u"TRUE", v2, v1, std::nullopt, OverwriteAnswer::Keep, u"NEVER"},
        {u"PROMPT", u"FALSE", v1, v2, std::nullopt, OverwriteAnswer::Keep, u"PROMPT"},
        {u"PROMPT", u"FALSE", v2, v1, PromptAnswer::Yes, OverwriteAnswer::Overwrite, u"PROMPT"},
        {u"PROMPT", u"FALSE", v2, v1, PromptAnswer::No, OverwriteAnswer::Keep, u"PROMPT"},
        {u"whatever", u"TRUE", v1, v2, PromptAnswer::NoToAll, OverwriteAnswer::Keep, u"NEVER"},
        {u"PROMPT", u"FALSE", v2, v1, PromptAnswer::YesToAll, OverwriteAnswer::Overwrite, u"ALWAYS"},
        {u"PROMPT", u"FALSE", v2, v1, PromptAnswer::Cancel, OverwriteAnswer::Abort, u"PROMPT"},
    };
    for (const auto& c : cases) {
        DialogRig rig;
        // Both files get the same time, 5, so only the versions set whether the source is newer.
        rig.machine.add_file(u"C:\\s\\f.dll", "new", c.source, 5);
        rig.machine.add_file(u"C:\\t\\f.dll", "old", c.target, 5);
        rig.vars.set(u"NATIVE_OVERWRITE", c.policy, u"test");
        rig.vars.set(u"NATIVE_OVERWRITE_OLDER", c.older_too, u"test");
        if (c.answer) rig.prompts.answers.push_back(*c.answer);
        std::string label = to_utf8(c.policy) + "/" + to_utf8(c.older_too);
        EXPECT_EQ(rig.dialogs().on_overwrite(u"C:\\s\\f.dll", u"C:\\t\\f.dll"), c.expected) << label;
        EXPECT_EQ(rig.prompts.asked.size(), c.answer ? 1u : 0u) << label;
        EXPECT_EQ(rig.vars.get(u"NATIVE_OVERWRITE"), c.policy_after) << label;
        EXPECT_EQ(is_true(rig.vars.get(u"ZELK_IsCancelled")), c.expected == OverwriteAnswer::Abort) << label;
    }
}

// NATIVE_OVERWRITE is left unset here and the prompt still appears. The source wins by time, 7
// over 5, because the target has no version. Lines are separated by bare `\r`, and a missing
// version reads "<no version information>".
TEST(OverwriteDecision, the_prompt_shows_both_files) {
    DialogRig rig;
    rig.machine.add_file(u"C:\\s\\f.dll", "new", v2, 7);
    rig.machine.add_file(u"C:\\t\\f.dll", "old", std::nullopt, 5);
    rig.dialogs().on_overwrite(u"C:\\s\\f.dll", u"C:\\t\\f.dll");
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0], u"Overwrite: C:\\t\\f.dll\r\rOld file version: <no version information>\rOld file date: t5\r\r"
                                    u"New file version: 2.0.0.0\rNew file date: t7\r\rWould you like to overwrite this file?");
}

// RETRY, IGNORE and ABORT answer without asking, and the lowercase "ignore" still ignores and is
// kept as written. A silent PROMPT ignores without asking. Yes retries and No ignores. YesToAll
// and NoToAll write RETRY or IGNORE back. Cancel aborts without changing the policy, and an
// unknown policy asks.
TEST(ErrorDecision, policy_answers_and_to_all) {
    struct Case {
        const char16_t* policy;
        bool silent;
        std::optional<PromptAnswer> answer;
        ErrorAnswer expected;
        const char16_t* policy_after;
    };
    const Case cases[] = {
        {u"RETRY", false, std::nullopt, ErrorAnswer::Retry, u"RETRY"},
        {u"ignore", false, std::nullopt, ErrorAnswer::Ignore, u"ignore"},
        {u"ABORT", false, std::nullopt, ErrorAnswer::Abort, u"ABORT"},
        {u"PROMPT", true, std::nullopt, ErrorAnswer::Ignore, u"PROMPT"},
        {u"PROMPT", false, PromptAnswer::Yes, ErrorAnswer::Retry, u"PROMPT"},
        {u"PROMPT", false, PromptAnswer::No, ErrorAnswer::Ignore, u"PROMPT"},
        {u"odd", false, PromptAnswer::YesToAll, ErrorAnswer::Retry, u"RETRY"},
        {u"PROMPT", false, PromptAnswer::NoToAll, ErrorAnswer::Ignore, u"IGNORE"},
        {u"PROMPT", false, PromptAnswer::Cancel, ErrorAnswer::Abort, u"PROMPT"},
    };
    for (const auto& c : cases) {
        DialogRig rig;
        rig.vars.set(u"NATIVE_ERROR", c.policy, u"test");
        if (c.answer) rig.prompts.answers.push_back(*c.answer);
        std::string label = to_utf8(c.policy);
        EXPECT_EQ(rig.dialogs(c.silent).on_error(u"Access is denied.\r\rC:\\x", 5), c.expected) << label;
        EXPECT_EQ(rig.prompts.asked.size(), c.answer ? 1u : 0u) << label;
        EXPECT_EQ(rig.vars.get(u"NATIVE_ERROR"), c.policy_after) << label;
        EXPECT_EQ(is_true(rig.vars.get(u"ZELK_IsCancelled")), c.expected == ErrorAnswer::Abort) << label;
    }
}

// The prompt wraps the message between the title and a question, and the trace's first line is the
// indented error marker. A silent run stores the message in LASTERROR. Code 0 returns Ignore at
// once, with no prompt and no trace.
TEST(ErrorDecision, the_prompt_text_and_what_a_silent_run_keeps) {
    DialogRig rig;
    rig.vars.set(u"NATIVE_ERROR", u"PROMPT", u"test");
    rig.dialogs().on_error(u"Access is denied.\r\rC:\\x", 5);
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0], u"Setup: Access is denied.\r\rC:\\x\r\rWould you like to try again?");
    EXPECT_EQ(rig.trace.front(), u"        <NATIVE ERROR>");

    DialogRig silent;
    silent.dialogs(true).on_error(u"Disk full\r\rC:\\y", 112);
    EXPECT_EQ(silent.vars.get(u"LASTERROR"), u"Disk full\r\rC:\\y");
    // Code 0: nothing to ask about.
    DialogRig nothing;
    EXPECT_EQ(nothing.dialogs().on_error(u"x", 0), ErrorAnswer::Ignore);
    EXPECT_TRUE(nothing.prompts.asked.empty() && nothing.trace.empty());
}

}  // namespace
}  // namespace kv::changes::native
