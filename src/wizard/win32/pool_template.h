// The dialog host: one top-level window per loaded dialog, its native controls created from the
// form file's component tree by their families (controls/), reacting to clicks and edits while
// it is shown.
#pragma once

#include "forms/model.h"
#include "wizard/dialog_layer.h"
#include "wizard/information.h"
#include "wizard/progress.h"
#include "wizard/rules.h"
#include "wizard/win32/controls/control.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace kv::wizard::win32 {

// The window property under which every control (and the host) publishes a global atom holding
// its form name, so that a program driving the wizard can find controls by name.
inline constexpr wchar_t k_name_property[] = L"KorvaneFormName";
inline constexpr wchar_t k_host_class[] = L"TPoolTemplate";

class TPoolTemplate : public DialogHost, private ControlHost, private PropertyAccess {
public:
    // Raises DialogError when the window cannot be created. Windows other than wizard pages
    // (the preparation window) take their own window class; only pages paint flat glass.
    TPoolTemplate(const forms::Component& form, std::u16string name, std::u16string rules,
                  const wchar_t* window_class = k_host_class);
    ~TPoolTemplate() override;

    // Asked when the user minimises the page; true when it went to the tray instead.
    void set_minimize_to_tray(std::function<bool(HWND)> minimize) { m_minimize_to_tray = std::move(minimize); }

    uintptr_t handle() const override { return reinterpret_cast<uintptr_t>(m_window); }
    Rect bounds() const override;
    void move_to(int left, int top) override;
    void show() override;
    void hide() override;
    void bind(BindContext& context) override;
    void unbind() override;
    void set_non_modal(bool non_modal) override { FNonModal = non_modal; }
    void reset_modal_result() override { FModalEx = k_undecided; }
    int modal_result() const override { return FModalEx; }
    std::u16string modal_result_name() const override { return FModalExReturn; }
    void set_modal_result(int code) override { FModalEx = code; }
    // The timer runs from the moment it has its handler, as every page's does.
    void on_timer(std::function<bool()> tick) override;
    void enable_timer() override;
    PageWorkerState& worker_state() override { return m_worker; }
    bool minimized() const override { return IsIconic(m_window); }

    const std::u16string& Rules() const { return FRules; }
    bool WindowIsActive() const { return FWindowIsActive; }
    const glass::Frame& glass() const { return m_glass; }
    const std::deque<Control>& controls() const { return m_controls; }
    // Form components whose class no family knows: kept, but not on the window.
    const std::vector<forms::Component>& unplaced() const { return m_unplaced; }
    // The progress a worker reports, shown in the Tag 1 progress bars and static texts.
    void show_progress(std::u16string_view text, int position) override;

    // Applies the dialog's property rules to its controls.
    void ReflectRules();
    // Fills the information texts: component description and size, required and free space.
    void ReflectComponentInfo();
    // The destination update after the user picked a folder: every Tag 2 edit field follows.
    void SetAllDirectoryEditText(std::u16string_view path);
    // A picked folder into the variable named like the control.
    void SetCustomDirectoryEditText(std::u16string_view path, std::u16string_view variable);

    // Keys the page handles before the controls see them: Escape cancels, the arrow keys go
    // Next and Back. True when the key was used. `message` may be for any window.
    static bool preview_key(const MSG& message);

    LRESULT handle_message(HWND window, UINT message, WPARAM w, LPARAM l);

private:
    // ControlHost
    HWND host_window() const override { return m_window; }
    const std::u16string& dialog_name() const override { return m_hint; }
    HFONT font_of(const forms::Component& component, HFONT inherited) override;
    HBRUSH brush_of(COLORREF colour) override;
    COLORREF colour_behind(HWND parent) const override;
    void publish_name(HWND window, std::u16string_view name) override;
    void create_children(const forms::Component& parent, HWND parent_window, HFONT font) override;
    std::deque<Control>& all_controls() override { return m_controls; }
    void set_default_button(HWND button) override { m_default_button = button; }
    glass::Frame& glass_frame() override { return m_glass; }
    void glass_changed() override;
    int64_t form_tag() const override { return m_tag; }
    bool glass_shows() const override;
    bool window_is_active() const override { return FWindowIsActive; }
    bool binding() const override { return m_binding; }
    void write_variable(const Control& control, std::u16string_view value, std::u16string_view label) override;
    void click(Control& control) override;
    void component_chosen(std::u16string_view path) override;
    void components_changed() override;
    const script::EngineText& engine_text() const override { return m_text ? *m_text : m_default_text; }

    void create_window(const forms::Component& form, const wchar_t* window_class);
    void create_control(const forms::Component& component, const ControlClass& type, HWND parent_window, HFONT font);
    void confirm_cancel(Control& control);
    // The information box of the system menu's entry and the task bar thumbnail button.
    AboutBox about() const;
    void show_about();
    void prepare_system_menu();
    // Where the page's glass cannot show: the separator line and the button face colour.
    void adjust_for_glass();
    void take_sizeable_border();
    void browse_for_folder(Control& control);
    bool arrow_key(WPARAM key);
    void cancel_by_key();
    void track_read_to_end();
    void untrack_read_to_end();
    void check_read_to_end(HWND window);
    static LRESULT CALLBACK tracked_procedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR data);
    void after_action();
    void mirror_variables();
    void apply_charset(HWND window, int charset);
    void show_progress_mode(TaskbarState state);

    // PropertyAccess: the rules' view of the controls, the host under its form name.
    Control* control_named(std::u16string_view name);
    bool has_control(std::u16string_view control) const override;
    std::optional<std::u16string> get(std::u16string_view control, std::u16string_view property) const override;
    void set(std::u16string_view control, std::u16string_view property, std::u16string_view text) override;
    void paint_glass(HDC dc);
    Control* control_of(HWND window);

    HWND m_window = nullptr;
    std::u16string m_hint;  // the dialog name, "welcome.dfm"
    std::u16string m_design_caption;
    std::u16string m_form_name;
    std::vector<Rule> m_rules;
    bool m_reflecting = false;
    std::u16string m_destination;  // the normalized destination when the page was shown
    std::u16string m_tail;         // its part below the nearest existing folder
    HWND m_tracked = nullptr;      // the read-only text whose reading to the end rules may test
    const script::EngineText* m_text = nullptr;
    std::function<bool(HWND)> m_minimize_to_tray;
    script::EngineText m_default_text;
    changes::TComponentStore* m_components = nullptr;
    const changes::DiskSpace* m_disk = nullptr;
    std::u16string FCurrentComponent;
    std::deque<Control> m_controls;  // stable addresses: windows and looks point at their controls
    std::vector<forms::Component> m_unplaced;
    std::vector<HFONT> m_fonts;
    std::vector<std::pair<COLORREF, HBRUSH>> m_brushes;
    std::vector<ATOM> m_atoms;
    COLORREF m_colour = 0;
    HBRUSH m_background = nullptr;
    HWND m_default_button = nullptr;
    script::Variables* m_variables = nullptr;
    bool m_binding = false;
    int m_next_id = 100;
    int64_t m_tag = 0;
    glass::Frame m_glass;
    glass::Border m_border = glass::Border::other;
    bool m_refuse_resize = false;  // every resize is refused (a sizeable border standing in for glass)
    bool FWindowIsActive = false;
    bool m_page = true;
    bool m_has_about_entry = false;

    std::function<bool()> m_timer_tick;
    PageWorkerState m_worker;  // the worker the page's timer starts

    int FModalEx = k_undecided;
    std::u16string FModalExReturn;
    std::u16string FRules;
    bool FCanClose = false;
    bool FNonModal = false;
};

}  // namespace kv::wizard::win32
