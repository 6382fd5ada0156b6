// The dialog host: one top-level window per loaded dialog, its native controls created from the
// form file's component tree, reacting to clicks and edits while it is shown.
#pragma once

#include "forms/model.h"
#include "wizard/dialog_layer.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace kv::wizard::win32 {

// The window property under which every control (and the host) publishes a global atom holding
// its form name, so that a program driving the wizard can find controls by name.
inline constexpr wchar_t k_name_property[] = L"KorvaneFormName";
inline constexpr wchar_t k_host_class[] = L"TPoolTemplate";

enum class ControlKind { label, button, edit, mask_edit, memo, check_box, radio_button, group_box, panel, bevel,
                         image, progress_bar, list_box, combo_box, static_text };

struct Control {
    ControlKind kind;
    std::u16string name;
    std::u16string hint;  // the binding name
    int64_t tag = 0;
    HWND window = nullptr;
    std::u16string caption;  // panels draw their own caption
    bool drop_down_list = false;
    COLORREF text_colour = CLR_INVALID;
    HBITMAP picture = nullptr;
    bool stretch = false, center = false;
};

struct ContainerLook;

class TPoolTemplate : public DialogHost {
public:
    // Raises DialogError when the window cannot be created.
    TPoolTemplate(const forms::Component& form, std::u16string name, std::u16string rules);
    ~TPoolTemplate() override;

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

    const std::u16string& Rules() const { return FRules; }
    const std::deque<Control>& controls() const { return m_controls; }
    // The progress a worker reports, shown in the Tag 1 progress bars and static texts.
    void show_progress(std::u16string_view text, int position);

    LRESULT handle_message(HWND window, UINT message, WPARAM w, LPARAM l);

private:
    void create_window(const forms::Component& form);
    void create_children(const forms::Component& parent, HWND parent_window, HFONT font);
    void create_control(const forms::Component& component, ControlKind kind, HWND parent_window, HFONT font);
    HFONT font_of(const forms::Component& component, HFONT inherited);
    HBRUSH brush_of(COLORREF colour);
    COLORREF parent_colour_of(HWND parent_window) const;
    void publish_name(HWND window, std::u16string_view name);
    void on_command(Control& control, int code);
    void click(Control& control);
    void confirm_cancel(Control& control);
    void write_variable(const Control& control, std::u16string_view value, std::u16string_view label);
    void bind_control(Control& control, BindContext& context);
    void draw_picture(const DRAWITEMSTRUCT& item);
    Control* control_of(HWND window);

    HWND m_window = nullptr;
    std::u16string m_hint;  // the dialog name, "welcome.dfm"
    std::u16string m_design_caption;
    std::deque<Control> m_controls;  // stable addresses: containers point at their captions
    std::vector<std::unique_ptr<ContainerLook>> m_containers;
    std::vector<HFONT> m_fonts;
    std::vector<std::pair<COLORREF, HBRUSH>> m_brushes;
    std::vector<ATOM> m_atoms;
    COLORREF m_colour = 0;
    HBRUSH m_background = nullptr;
    HWND m_default_button = nullptr;
    script::Variables* m_variables = nullptr;
    bool m_binding = false;

    int FModalEx = k_undecided;
    std::u16string FModalExReturn;
    std::u16string FRules;
    bool FCanClose = false;
    bool FNonModal = false;
};

}  // namespace kv::wizard::win32
