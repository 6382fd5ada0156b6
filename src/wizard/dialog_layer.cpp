/*
 * Keeps the wizard pages loaded per statement key in an ordered registry of owned DialogHost
 * windows, and drives loading, binding, showing, hiding and freeing through the DialogPlatform.
 * LoadDialog reads the form and the rules file before it replaces an older host under the same
 * key, and clears every raw pointer that still refers to that host. ShowDialog places the page,
 * hides the previous one and, for a modal show, pumps messages until the host holds a result.
 * run_page_worker hands work to the page's timer, which starts the thread and refreshes progress
 * on each tick. Meanwhile the caller pumps messages until the worker sets the finished flag in the
 * variable store.
 */
#include "wizard/dialog_layer.h"

#include "base/lists.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "forms/binary_reader.h"
#include "script/worker.h"

#include <algorithm>

namespace kv::wizard {

namespace {

// ZELK_IsCancelled holds the user's cancel, and refresh_progress copies it into ZELK_thCancelled
// for the worker. ZELK_thFinished is the last thing a page worker writes.
constexpr std::u16string_view k_cancelled = u"ZELK_IsCancelled";
constexpr std::u16string_view k_worker_cancelled = u"ZELK_thCancelled";
constexpr std::u16string_view k_worker_finished = u"ZELK_thFinished";
constexpr std::u16string_view k_show_label = u"ShowDesign";

// Changes the current directory for a scope and changes back when the old one still exists.
class DirectoryScope {
public:
    // The old directory is saved before the change. An empty folder leaves the directory alone,
    // yet the destructor still sets the saved one back.
    DirectoryScope(DialogPlatform& platform, std::u16string_view folder)
        : m_platform(platform), m_saved(platform.current_directory()) {
        if (!folder.empty()) m_platform.set_current_directory(folder);
    }
    ~DirectoryScope() { m_platform.set_current_directory(m_saved); }
    DirectoryScope(const DirectoryScope&) = delete;
    DirectoryScope& operator=(const DirectoryScope&) = delete;

private:
    DialogPlatform& m_platform;
    std::u16string m_saved;
};

}  // namespace

Placement place_dialog(const Rect& dialog, const Rect& last, bool recentre, const Rect& screen) {
    // Integer division centres the page: a 400-wide page on a 1024-wide screen at left 0 lands at
    // 312. remember_size is true only when the page is centred, so the caller records the new
    // size.
    if (recentre || dialog.width != last.width || dialog.height != last.height)
        return {screen.left + (screen.width - dialog.width) / 2, screen.top + (screen.height - dialog.height) / 2, true};
    return {last.left, last.top, false};
}

std::u16string result_text(int code, std::u16string_view control_name) {
    switch (code) {
    case k_code_not_modal: return u"NOTMODAL";
    case k_code_cancel: return u"CANCEL";
    case k_code_next: return u"NEXT";
    case k_code_back: return u"BACK";
    // The clicked control's name is upper-cased. Codes not listed here become text through
    // to_text.
    case k_code_named: return upper(control_name);
    default: return to_text(code);
    }
}

std::u16string dialog_file_path(std::u16string_view support_folder, std::u16string_view dialog_name) {
    // The support folder must already end in a backslash, as InitDialogs ensures: "welcome" in
    // "C:\S\" gives "C:\S\welcome.dfm".
    return std::u16string(support_folder) + std::u16string(dialog_name) + u".dfm";
}

// The rules name is appended to the full dialog file name: "welcome.dfm" becomes
// "welcome.dfm.qorf".
std::u16string rules_file_path(std::u16string_view dialog_file) { return std::u16string(dialog_file) + u".qorf"; }

std::u16string rules_comma_text(const std::vector<uint8_t>& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The bytes are read as UTF-8, and a leading UTF-8 byte order mark is dropped.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::u16string> lines;
    // A final line break adds no empty line, but a blank line does: "a\n\n" gives the lines "a"
    // and "".
    while (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        lines.push_back(from_utf8(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        // A CR LF pair ends one line; a lone CR or LF ends one too.
        size_t next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        text.remove_prefix(next);
    }
    return to_comma_text(lines);
}

// FreeDialogs hides every host before the registry destroys it.
DialogLayer::~DialogLayer() { FreeDialogs(); }

void DialogLayer::set_not_cancelled() {
    // Does nothing until variables are attached.
    if (m_variables) m_variables->set(k_cancelled, u"FALSE", k_show_label);
}

void DialogLayer::InitDialogs(std::u16string_view support_folder) {
    m_support_folder = support_folder;
    if (!m_support_folder.empty() && !m_support_folder.ends_with(u'\\')) m_support_folder += u'\\';
    // The first page shown after this call is always centred. The text templates are kept across
    // this call.
    m_recentre = true;
    m_registry.clear();
    m_current.clear();
    set_not_cancelled();
}

uintptr_t DialogLayer::LoadDialog(std::u16string_view key, std::u16string_view dialog_file) {
    // The dialog file's folder is current while the form is read and the host built. It is
    // restored on every exit, including the throws below.
    DirectoryScope directory(m_platform, folder_of(dialog_file));
    std::string file = to_utf8(dialog_file);
    std::optional<std::vector<uint8_t>> form_bytes = m_platform.read_file(dialog_file);
    if (!form_bytes) throw DialogError("cannot read dialog file '" + file + "'");
    forms::Result<forms::Component> form = forms::read_binary_form(*form_bytes);
    if (!form) throw DialogError("dialog file '" + file + "' is damaged: " + form.error());
    std::u16string rules_file = rules_file_path(dialog_file);
    std::optional<std::vector<uint8_t>> rules = m_platform.read_file(rules_file);
    if (!rules) throw DialogError("cannot read rules file '" + to_utf8(rules_file) + "' of dialog file '" + file + "'");

    // Everything is read before an older dialog under the key is given up.
    std::unique_ptr<DialogHost> host = m_platform.create_host(form.value(), file_name_of(dialog_file), rules_comma_text(*rules));
    std::u16string upper_key = upper(key);
    // Keys are compared upper-cased. A new key is appended, so the registry keeps load order.
    auto entry = std::find_if(m_registry.begin(), m_registry.end(), [&](auto const& e) { return e.first == upper_key; });
    if (entry == m_registry.end()) {
        m_registry.emplace_back(upper_key, nullptr);
        entry = m_registry.end() - 1;
    } else if (entry->second) {
        // The old host is hidden and every pointer to it cleared before it is destroyed, so no
        // later show, hide or deferred show touches it.
        DialogHost* old = entry->second.get();
        old->hide();
        if (m_shown == old) m_shown = nullptr;
        if (m_unbound == old) m_unbound = nullptr;
        if (m_deferred == old) m_deferred = nullptr;
        entry->second.reset();
        m_platform.process_pending_messages();
    }
    entry->second = std::move(host);
    DialogHost* loaded = entry->second.get();
    // The callback captures `this` and the host pointer. The registry owns the host, so the
    // pointer is valid while the host stays registered.
    loaded->on_timer([this, loaded] { return page_timer(*loaded); });
    return loaded->handle();
}

DialogHost* DialogLayer::find(std::u16string_view key) const {
    std::u16string upper_key = upper(key);
    for (auto const& entry : m_registry)
        if (entry.first == upper_key) return entry.second.get();
    return nullptr;
}

void DialogLayer::BindDialog(std::u16string_view key) {
    DialogHost* host = find(key);
    // The call is skipped for an unknown key, for missing variables and in a silent run.
    if (!host || !m_variables || m_variables->silent()) return;
    // The context is rebuilt on each call from the current language, components and disk, while
    // m_templates persists across binds.
    BindContext context{*m_variables, m_templates, m_support_folder, m_translator, m_text, m_components, m_disk};
    host->bind(context);
}

void DialogLayer::bind_behind_current(std::u16string_view key) {
    m_platform.lock_painting(current_non_modal);
    try {
        BindDialog(key);
    } catch (...) {
        m_platform.unlock_painting();
        throw;
    }
    m_platform.unlock_painting();
}

void DialogLayer::UnbindDialog(std::u16string_view key) {
    DialogHost* host = find(key);
    if (!host || !m_variables || m_variables->silent()) return;
    // Remembered so that the next page shown, or HideCurrentDialog, hides this page too.
    m_unbound = host;
    host->unbind();
}

void DialogLayer::show_host(DialogHost& host) {
    if (m_in_tray && m_in_tray()) {
        // Only the latest page asked for is recorded, and no messages are processed.
        m_deferred = &host;
        return;
    }
    host.show();
    m_platform.process_pending_messages();
}

uintptr_t DialogLayer::show_deferred() {
    // The deferral is cleared first. If the wizard is still in the tray, show_host records the
    // same host again, yet its handle is still returned.
    DialogHost* host = m_deferred;
    m_deferred = nullptr;
    if (!host) return 0;
    show_host(*host);
    return host->handle();
}

ShowResult DialogLayer::ShowDialog(std::u16string_view key, ShowMode mode, bool silent) {
    set_not_cancelled();
    DirectoryScope directory(m_platform, m_support_folder);
    // Set even in a silent run. A modal show clears it on return; a non-modal one leaves it for
    // HideCurrentDialog.
    m_current = upper(key);
    // A silent run shows nothing and goes on as if Next had been pressed.
    if (silent) return {k_code_next, {}, 0};

    DialogHost* host = find(key);
    if (!host) throw DialogError("no dialog is loaded for statement " + to_utf8(key));
    Rect bounds = host->bounds();
    Placement place = place_dialog(bounds, m_last, m_recentre, m_platform.screen());
    host->move_to(place.left, place.top);
    if (place.remember_size) {
        m_last.width = bounds.width;
        m_last.height = bounds.height;
    }
    // Only the first show after InitDialogs is forced to centre. Later pages keep the last
    // position unless their size differs.
    m_recentre = false;

    set_not_cancelled();
    host->set_non_modal(mode == ShowMode::NonModal);
    // Undecided before the page appears: a click handled while it is being shown counts.
    if (mode == ShowMode::Modal) host->reset_modal_result();
    // The new page is shown before the previous one is hidden and shown again afterwards, so it
    // ends up in front once the old windows are gone.
    show_host(*host);
    if (m_shown && m_shown != host) {
        m_shown->hide();
        if (m_unbound && m_unbound != host) m_unbound->hide();
        m_platform.process_pending_messages();
    }
    m_shown = host;
    show_host(*host);

    ShowResult result;
    if (mode == ShowMode::Modal) {
        while (host->modal_result() == k_undecided) m_platform.handle_one_message();
        result.code = host->modal_result();
        if (result.code == k_code_named) result.name = host->modal_result_name();
        m_current.clear();
    } else {
        result.window = host->handle();
    }
    // The position is read after the show, so a page the user moved decides where the next page of
    // the same size appears.
    Rect now = host->bounds();
    m_last.left = now.left;
    m_last.top = now.top;
    return result;
}

void DialogLayer::HideCurrentDialog() {
    // Nothing happens without a current page. The position is saved only when that page's host
    // exists.
    if (m_current.empty()) return;
    DialogHost* host = find(m_current);
    if (host) host->hide();
    if (m_shown && m_shown != host) m_shown->hide();
    if (m_unbound && m_unbound != host) m_unbound->hide();
    m_platform.process_pending_messages();
    m_shown = nullptr;
    m_current.clear();
    if (host) {
        Rect now = host->bounds();
        m_last.left = now.left;
        m_last.top = now.top;
    }
}

void DialogLayer::run_page_worker(std::function<void()> work, WorkerStarter start) {
    if (!m_variables) throw DialogError("a page's worker needs the variables");
    bool silent = m_variables->silent();
    // A silent run needs no page; otherwise the page under the current key must be loaded.
    DialogHost* host = silent || m_current.empty() ? nullptr : find(m_current);
    if (!silent && !host) throw DialogError(std::string(k_no_progress_page));

    script::TVariableManager& store = m_variables->store();
    // The slot is shared with the lambda, so an exception on the worker thread can be rethrown on
    // this one.
    auto failure = std::make_shared<std::exception_ptr>();
    // Whatever the work does, its last act is the flag the wait below looks for.
    m_page_work = [work = std::move(work), failure, &store] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
        store.add(k_worker_finished, u"TRUE");
    };
    m_page_start = std::move(start);
    m_page_failure = failure;
    // Cleared before the timer can run, so the wait does not see a TRUE left by an earlier worker.
    store.add(k_worker_finished, u"FALSE");
    if (silent) {
        // No window to keep alive and no page to cancel from: the wait is only for the end.
        start_page_worker();
        if (m_page_thread)
            while (!m_page_thread->wait(script::k_worker_wait_pass_ms)) continue;
    } else {
        PageWorkerState& state = host->worker_state();
        // start tells page_timer to launch the worker on its next tick. The timer must be enabled
        // here because it stays off after any tick that answers false.
        state = {true, false, false};
        host->enable_timer();
        while (!is_true(store.get(k_worker_finished))) m_platform.handle_one_message();
        // The worker is over: a Cancel on this page may end a modal show again.
        state = {false, false, true};
    }
    // The flag was the worker's last act: the thread ends at once.
    m_page_thread.reset();
    // Dropped so that no later tick can start the same work again.
    m_page_work = nullptr;
    m_page_start = nullptr;
    if (*failure) std::rethrow_exception(*failure);
}

void DialogLayer::start_page_worker() {
    // Does nothing unless run_page_worker handed over both the work and the starter.
    if (!m_page_work || !m_page_start) return;
    try {
        m_page_thread = m_page_start(m_page_work);
    } catch (...) {
        // No thread: the wait ends at once and raises why.
        *m_page_failure = std::current_exception();
        m_variables->store().add(k_worker_finished, u"TRUE");
    }
}

bool DialogLayer::page_timer(DialogHost& host) {
    PageWorkerState& state = host.worker_state();
    // The tick after a finished wait clears the flag and switches the timer off.
    if (state.finish) {
        state.finish = false;
        return false;
    }
    // Without variables the timer keeps running and does nothing.
    if (!m_variables) return true;
    script::TVariableManager& store = m_variables->store();
    if (state.start) {
        // The first tick after a handover starts the worker. Later ticks refresh the progress and,
        // once the worker has finished, set k_code_worker_finished so that a modal show ends.
        if (!state.started) {
            state.started = true;
            store.add(k_worker_cancelled, u"FALSE");
            store.add(k_worker_finished, u"FALSE");
            start_page_worker();
        } else {
            if (!host.minimized()) refresh_progress(true);
            if (is_true(store.get(k_worker_finished))) host.set_modal_result(k_code_worker_finished);
        }
        return true;
    }
    // Every page has its timer; only the one on screen refreshes.
    if (m_worker_running && m_worker_running() && !m_current.empty() && find(m_current) == &host) refresh_progress(true);
    return true;
}

bool DialogLayer::refresh_progress(bool publish_cancel) {
    if (!m_variables) return false;
    script::TVariableManager& store = m_variables->store();
    bool cancelled = is_true(store.get(k_cancelled));
    // Published even in a silent run, before the checks below, so the worker always sees the
    // latest cancel.
    if (publish_cancel) store.add(k_worker_cancelled, cancelled ? u"TRUE" : u"FALSE");
    if (m_variables->silent() || m_current.empty()) return cancelled;
    DialogHost* host = find(m_current);
    if (!host) return cancelled;
    // Missing or non-numeric values fall back to 0, 100 and 0, and script::progress_percent turns
    // them into the share shown.
    int64_t minimum = parse_int64(store.get(u"ZELK_thMin")).value_or(0);
    int64_t maximum = parse_int64(store.get(u"ZELK_thMax")).value_or(100);
    int64_t position = parse_int64(store.get(u"ZELK_thProgress")).value_or(0);
    host->show_progress(store.get(u"ZELK_thProgressText"), script::progress_percent(minimum, maximum, position));
    return cancelled;
}

void DialogLayer::FreeDialogs() {
    // Each host is hidden before the registry destroys it. Clearing the templates makes the next
    // binding of any control record its text afresh.
    for (auto& entry : m_registry)
        if (entry.second) entry.second->hide();
    m_registry.clear();
    m_templates.clear();
    m_shown = m_unbound = m_deferred = nullptr;
    m_current.clear();
}

}  // namespace kv::wizard
