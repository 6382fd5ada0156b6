// A dialog platform for tests: files in memory, hosts that record what is done to them, and a
// "user" who decides each modal show after a number of handled messages.
#pragma once

#include "forms/binary_writer.h"
#include "forms/text_reader.h"
#include "wizard/dialog_layer.h"

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>

namespace kv::wizard::testing {

struct FakeHost;

struct FakeWorld {
    std::map<std::u16string, std::vector<uint8_t>> files;
    std::vector<FakeHost*> hosts;  // alive ones
    int created = 0;
    // Each modal show is decided by the next answer: a result code and a control name.
    std::deque<std::pair<int, std::u16string>> answers;
    int handled_messages = 0;
    Rect screen{0, 0, 1000, 800};
    std::u16string directory = u"C:\\start\\";
    std::vector<std::u16string> events;
    std::optional<Rect> drag;  // where the user moves the next page while it waits
    int ticks = 0;             // expiries of the pages' one-second timers
    // Runs before each timer expiry: the user (or the test) acting while a page's timer runs.
    std::function<void()> between_ticks;
};

struct FakeHost : DialogHost {
    FakeHost(FakeWorld& world, int width, int height, std::u16string name, std::u16string rules)
        : world(world), rect{0, 0, width, height}, name(std::move(name)), rules(std::move(rules)) {
        world.hosts.push_back(this);
        number = ++world.created;
    }
    ~FakeHost() override { std::erase(world.hosts, this); }

    uintptr_t handle() const override { return 1000 + static_cast<uintptr_t>(number); }
    Rect bounds() const override { return rect; }
    void move_to(int left, int top) override {
        rect.left = left;
        rect.top = top;
    }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    void bind(BindContext&) override { world.events.push_back(u"bind " + name); }
    void unbind() override { world.events.push_back(u"unbind " + name); }
    void set_non_modal(bool value) override { non_modal = value; }
    void reset_modal_result() override { result = k_undecided; }
    int modal_result() const override { return result; }
    std::u16string modal_result_name() const override { return result_name; }
    void set_modal_result(int code) override { result = code; }
    void on_timer(std::function<bool()> handler) override { tick = std::move(handler); }
    void enable_timer() override { timer_on = true; }
    PageWorkerState& worker_state() override { return worker; }
    bool minimized() const override { return iconic; }
    void show_progress(std::u16string_view text, int percent) override { progress.emplace_back(text, percent); }

    FakeWorld& world;
    Rect rect;
    std::u16string name, rules;
    int number = 0;
    bool visible = false, non_modal = false;
    int result = k_undecided;
    std::u16string result_name;
    std::function<bool()> tick;
    bool timer_on = false, iconic = false;
    PageWorkerState worker;
    std::vector<std::pair<std::u16string, int>> progress;  // what the page showed, in order
};

class FakeDialogPlatform : public DialogPlatform {
public:
    explicit FakeDialogPlatform(FakeWorld& world) : m_world(world) {}

    std::unique_ptr<DialogHost> create_host(const forms::Component& form, std::u16string_view name,
                                            std::u16string rules) override {
        int width = 0, height = 0;
        for (auto const& p : form.properties) {
            if (p.name == "Width") width = static_cast<int>(p.value.integer);
            if (p.name == "Height") height = static_cast<int>(p.value.integer);
        }
        return std::make_unique<FakeHost>(m_world, width, height, std::u16string(name), std::move(rules));
    }
    std::optional<std::vector<uint8_t>> read_file(std::u16string_view path) override {
        auto found = m_world.files.find(std::u16string(path));
        if (found == m_world.files.end()) return std::nullopt;
        return found->second;
    }
    std::u16string current_directory() override { return m_world.directory; }
    bool set_current_directory(std::u16string_view path) override {
        m_world.directory = path;
        return true;
    }
    Rect screen() override { return m_world.screen; }
    // A page whose timer is on gets its next expiry as the message; otherwise the user acts
    // on the visible host after the third message.
    void handle_one_message() override {
        for (FakeHost* host : m_world.hosts) {
            if (!host->timer_on) continue;
            if (m_world.between_ticks) m_world.between_ticks();
            ++m_world.ticks;
            host->timer_on = false;
            host->timer_on = host->tick && host->tick();
            return;
        }
        for (FakeHost* host : m_world.hosts)
            if (host->visible && m_world.drag) host->move_to(m_world.drag->left, m_world.drag->top);
        m_world.drag.reset();
        if (++m_world.handled_messages % 3 != 0) return;
        if (m_world.answers.empty()) throw std::logic_error("a modal show waits for an answer the test did not give");
        for (FakeHost* host : m_world.hosts) {
            if (!host->visible) continue;
            host->result = m_world.answers.front().first;
            host->result_name = m_world.answers.front().second;
        }
        m_world.answers.pop_front();
    }
    void process_pending_messages() override {}
    void lock_painting(uintptr_t window) override { m_world.events.push_back(u"lock " + std::u16string(window ? u"window" : u"none")); }
    void unlock_painting() override { m_world.events.push_back(u"unlock"); }

private:
    FakeWorld& m_world;
};

// A binary form of the given size, as the builder ships it.
inline std::vector<uint8_t> form_file(int width, int height) {
    std::string text = "object Page: TForm\n  Width = " + std::to_string(width) + "\n  Height = " + std::to_string(height) +
                       "\n  Caption = 'Page'\n  object Next: TButton\n    Tag = 1\n  end\nend\n";
    auto form = forms::read_text_form(text);
    if (!form) throw std::runtime_error(form.error());
    auto bytes = forms::write_binary_form(form.value());
    if (!bytes) throw std::runtime_error(bytes.error());
    return bytes.value();
}

inline std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace kv::wizard::testing
