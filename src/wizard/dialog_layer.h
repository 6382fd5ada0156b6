// The dialog layer: the registry of loaded wizard pages by statement index, loading them from
// their form and rules files, showing them modally or not, hiding them, and freeing them. The
// windows themselves live behind DialogHost; everything here runs on the main thread.
#pragma once

#include "changes/component_store.h"
#include "changes/space.h"
#include "forms/model.h"
#include "script/engine_text.h"
#include "script/host.h"
#include "script/statement_context.h"
#include "script/variables.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv::wizard {

// A dialog that cannot be loaded: the message names the file and what is wrong with it.
class DialogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Result codes of a modal show.
inline constexpr int k_undecided = -1;
inline constexpr int k_code_not_modal = 0;
inline constexpr int k_code_cancel = 2;
inline constexpr int k_code_next = 6;
inline constexpr int k_code_back = 7;
inline constexpr int k_code_named = 12;  // a control that returns its own name was clicked
inline constexpr int k_code_worker_finished = 1;  // the worker the page's timer started has finished

// The text of the failure to run a page's worker when no page is shown.
inline constexpr std::string_view k_no_progress_page = "A progress dialog must be displayed before changes are applied";

// Where a page stands with the worker its one-second timer starts.
struct PageWorkerState {
    bool start = false;    // a worker was handed to the page: the timer starts it
    bool started = false;  // the timer started it and it has not finished yet
    bool finish = false;   // the wait for it is over: the next tick switches the timer off
};

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// Control texts are expanded from the text they had when first bound, kept for the whole run
// under "<dialog name>.<control name>".
using TextTemplates = std::unordered_map<std::u16string, std::u16string>;

// What binding needs from the rest of the wizard.
struct BindContext {
    script::Variables& variables;
    TextTemplates& templates;
    std::u16string support_folder;  // with trailing backslash
    const script::Translator* translator = nullptr;  // none: control texts stay as designed
    const script::EngineText* text = nullptr;        // none: the English defaults
    changes::TComponentStore* components = nullptr;  // none: no component tree, no sizes
    const changes::DiskSpace* disk = nullptr;        // none: no free space
};

// One loaded dialog host window.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    virtual uintptr_t handle() const = 0;
    virtual Rect bounds() const = 0;
    virtual void move_to(int left, int top) = 0;
    // Shows the window and brings it to the front.
    virtual void show() = 0;
    // Hides the window; from now on it may close.
    virtual void hide() = 0;
    // Fills the controls from the variables before a show.
    virtual void bind(BindContext& context) = 0;
    // Detaches the controls from the variables after use.
    virtual void unbind() = 0;

    // The outcome of a modal show: k_undecided until a control decides it.
    virtual void set_non_modal(bool non_modal) = 0;
    virtual void reset_modal_result() = 0;
    virtual int modal_result() const = 0;
    virtual std::u16string modal_result_name() const = 0;
    virtual void set_modal_result(int code) = 0;

    // The page's one-second timer. `tick` runs at each expiry with the timer switched off and
    // answers whether it runs again; enable_timer switches it on.
    virtual void on_timer(std::function<bool()> tick) = 0;
    virtual void enable_timer() = 0;
    virtual PageWorkerState& worker_state() = 0;
    virtual bool minimized() const = 0;
    // A worker's caption and share done (0 to 100) on the page and its task bar button.
    virtual void show_progress(std::u16string_view text, int percent) = 0;
};

// What the dialog layer needs from the windowing system.
class DialogPlatform {
public:
    virtual ~DialogPlatform() = default;

    // Builds the host window of a dialog from its form; `name` is the dialog file's name
    // without folder ("welcome.dfm"). Raises DialogError when the form cannot be shown.
    virtual std::unique_ptr<DialogHost> create_host(const forms::Component& form, std::u16string_view name,
                                                    std::u16string rules) = 0;
    // The file's bytes, or nothing when it does not exist or cannot be read.
    virtual std::optional<std::vector<uint8_t>> read_file(std::u16string_view path) = 0;
    virtual std::u16string current_directory() = 0;
    virtual bool set_current_directory(std::u16string_view path) = 0;
    // The area in which dialogs are centred.
    virtual Rect screen() = 0;
    // Waits for the next window message and handles it.
    virtual void handle_one_message() = 0;
    virtual void process_pending_messages() = 0;
    // Stops and restarts painting of a window while it changes (0: no window).
    virtual void lock_painting(uintptr_t window) = 0;
    virtual void unlock_painting() = 0;
};

// The position of a dialog about to be shown: centred when asked or when its size differs from
// the one shown last, else where the last one was.
struct Placement {
    int left = 0, top = 0;
    bool remember_size = false;
};
Placement place_dialog(const Rect& dialog, const Rect& last, bool recentre, const Rect& screen);

// The text a result code leaves in the "Display Dialog" result variable.
std::u16string result_text(int code, std::u16string_view control_name);

// The dialog file of a dialog name, and the rules file beside it.
std::u16string dialog_file_path(std::u16string_view support_folder, std::u16string_view dialog_name);
std::u16string rules_file_path(std::u16string_view dialog_file);

// The rules file's UTF-8 lines (without a byte order mark) as comma text.
std::u16string rules_comma_text(const std::vector<uint8_t>& bytes);

struct ShowResult {
    int code = 0;
    std::u16string name;  // the returned control name with k_code_named
    uintptr_t window = 0; // a non-modal show's window
};

enum class ShowMode { Modal, NonModal };

// Starts work on a worker thread (the interpreter's host does it).
using WorkerStarter = std::function<std::unique_ptr<script::WorkerThread>(std::function<void()>)>;

class DialogLayer {
public:
    explicit DialogLayer(DialogPlatform& platform) : m_platform(platform) {}
    ~DialogLayer();

    void attach(script::Variables* variables) { m_variables = variables; }
    // The language of the moment: control texts are translated and engine texts shown in it.
    void set_language(const script::Translator* translator, const script::EngineText* text) {
        m_translator = translator;
        m_text = text;
    }
    // The run's components, for component trees and space texts, and the machine's free space.
    void set_components(changes::TComponentStore* components) { m_components = components; }
    void set_disk(const changes::DiskSpace* disk) { m_disk = disk; }
    // While the wizard lives in the tray a page that would be shown is only recorded; the click
    // that brings the wizard back shows it (show_deferred, which answers its window or 0).
    void set_tray_query(std::function<bool()> in_tray) { m_in_tray = std::move(in_tray); }
    uintptr_t show_deferred();
    script::Variables* variables() const { return m_variables; }

    void InitDialogs(std::u16string_view support_folder);
    // Loads the dialog file under the key (a statement index) and answers its window. Raises
    // DialogError naming the file when the form or rules file is missing or damaged; a
    // dialog that was loaded under the key before is kept in that case.
    uintptr_t LoadDialog(std::u16string_view key, std::u16string_view dialog_file);
    void BindDialog(std::u16string_view key);
    // Binds with painting of the current non-modal window held, so that it does not flicker.
    void bind_behind_current(std::u16string_view key);
    void UnbindDialog(std::u16string_view key);
    ShowResult ShowDialog(std::u16string_view key, ShowMode mode, bool silent);
    void HideCurrentDialog();
    void FreeDialogs();

    // Runs `work` as the worker of the page on screen: the page's one-second timer starts it
    // with `start`, then shows its progress and publishes a cancel in "ZELK_thCancelled" every
    // second, which is how the work learns that it should stop. This pumps messages until
    // "ZELK_thFinished" is true, which it becomes when `work` returns. A silent run starts the
    // work at once and waits for it. An exception of the work is raised here; without a page on
    // screen a DialogError (k_no_progress_page) is, and nothing is started.
    void run_page_worker(std::function<void()> work, WorkerStarter start);
    // One expiry of a page's one-second timer; answers whether the timer runs again.
    bool page_timer(DialogHost& host);
    // Copies the progress last reported into the page on screen and answers whether the user
    // cancelled; `publish_cancel` also leaves that answer in "ZELK_thCancelled".
    bool refresh_progress(bool publish_cancel);
    // Whether a statement's worker runs: the page on screen then refreshes its progress each second.
    void set_worker_query(std::function<bool()> running) { m_worker_running = std::move(running); }

    DialogHost* find(std::u16string_view key) const;
    size_t count() const { return m_registry.size(); }
    const std::u16string& support_folder() const { return m_support_folder; }
    DialogHost* shown() const { return m_shown; }

    // State of the "Display Dialog" statements.
    std::u16string to_unbind;
    std::u16string last_displayed;
    uintptr_t current_non_modal = 0;

private:
    void set_not_cancelled();
    void show_host(DialogHost& host);
    void start_page_worker();

    DialogPlatform& m_platform;
    script::Variables* m_variables = nullptr;
    const script::Translator* m_translator = nullptr;
    const script::EngineText* m_text = nullptr;
    changes::TComponentStore* m_components = nullptr;
    const changes::DiskSpace* m_disk = nullptr;
    std::vector<std::pair<std::u16string, std::unique_ptr<DialogHost>>> m_registry;
    TextTemplates m_templates;
    std::u16string m_support_folder;
    std::u16string m_current;
    DialogHost* m_shown = nullptr;
    DialogHost* m_unbound = nullptr;  // hidden together with the shown one
    DialogHost* m_deferred = nullptr;  // shown when the wizard comes back from the tray
    std::function<bool()> m_in_tray;
    Rect m_last;
    bool m_recentre = true;
    // The page's worker: handed over by run_page_worker, started by the page's timer.
    std::function<void()> m_page_work;
    WorkerStarter m_page_start;
    std::unique_ptr<script::WorkerThread> m_page_thread;
    std::shared_ptr<std::exception_ptr> m_page_failure;
    std::function<bool()> m_worker_running;
};

}  // namespace kv::wizard
