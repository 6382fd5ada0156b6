// A user surface that records what it was asked to show and answers from a queue.
#pragma once

#include "wizard/message_statements.h"
#include "base/numbers.h"
#include "base/text.h"
#include <deque>
#include <string>
#include <vector>

namespace kv::wizard::testing {

struct RecordingSurface : UserSurface {
    // Answers handed out oldest first, one per message_box call, so a test must queue at least as
    // many as the boxes it expects.
    std::deque<MessageAnswer> answers;
    // One line per request in call order, with handles and enum values written as numbers, so a
    // test can compare the whole sequence.
    std::vector<std::u16string> calls;

    MessageAnswer message_box(uintptr_t owner, std::u16string_view caption, std::u16string_view text, MessageIcon icon,
                              MessageButtons buttons) override {
        calls.push_back(u"box " + to_text(int64_t(owner)) + u" " + std::u16string(caption) + u"/" + std::u16string(text) +
                        u" icon " + to_text(int64_t(icon)) + u" buttons " + to_text(int64_t(buttons)));
        // The oldest queued answer is returned and dropped.
        MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void show_balloon(std::u16string_view title, std::u16string_view text, BalloonIcon icon, int seconds,
                      std::u16string_view tooltip) override {
        calls.push_back(u"balloon " + std::u16string(title) + u"/" + std::u16string(text) + u" icon " +
                        to_text(int64_t(icon)) + u" " + to_text(int64_t(seconds)) + u"s tip " + std::u16string(tooltip));
    }
    // The owner handle is not recorded, only the tooltip.
    void show_tray_icon(uintptr_t, std::u16string_view tooltip) override { calls.push_back(u"icon " + std::u16string(tooltip)); }
    void remove_tray_icon() override { calls.push_back(u"no icon"); }
    void hide_window(uintptr_t window) override { calls.push_back(u"hide " + to_text(int64_t(window))); }
    void restore_window(uintptr_t window) override { calls.push_back(u"restore " + to_text(int64_t(window))); }
};

}  // namespace kv::wizard::testing
