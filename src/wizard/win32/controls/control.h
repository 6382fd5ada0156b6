// A control on a wizard page: what every family shares (its form name, binding name, role tag,
// window and the properties read from the form file), and the class table entry that says how
// a family creates, binds and reacts.
#pragma once

#include "forms/model.h"
#include "wizard/dialog_layer.h"
#include "wizard/glass.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace kv::wizard::win32 {

struct ControlClass;

// What a family keeps beside the shared fields (pictures, looks, the state of a press).
struct ControlState {
    virtual ~ControlState() = default;
};

struct Control {
    const ControlClass* type = nullptr;
    std::u16string name;
    std::u16string hint;  // the binding name
    int64_t tag = 0;
    HWND window = nullptr;
    std::u16string caption;  // the design text, the template of the first bind
    COLORREF text_colour = CLR_INVALID;
    // Every property the form file gave the control, known to us or not, for the property rules.
    std::vector<forms::Property> properties;
    std::unique_ptr<ControlState> state;

    template <class T>
    T* state_as() const { return dynamic_cast<T*>(state.get()); }
};

// What control families need from the dialog host that owns them.
class ControlHost {
public:
    virtual ~ControlHost() = default;

    virtual HWND host_window() const = 0;
    virtual const std::u16string& dialog_name() const = 0;
    virtual HFONT font_of(const forms::Component& component, HFONT inherited) = 0;
    virtual HBRUSH brush_of(COLORREF colour) = 0;
    // The colour of the surface that the children of `parent` sit on.
    virtual COLORREF colour_behind(HWND parent) const = 0;
    virtual void publish_name(HWND window, std::u16string_view name) = 0;
    virtual void create_children(const forms::Component& parent, HWND parent_window, HFONT font) = 0;
    virtual std::deque<Control>& all_controls() = 0;
    virtual void set_default_button(HWND button) = 0;

    // The form's glass frame: the glass component switches it, glass-aware controls test it.
    virtual glass::Frame& glass_frame() = 0;
    // Applies a changed frame to the window and repaints.
    virtual void glass_changed() = 0;
    virtual int64_t form_tag() const = 0;
    // The glass margins show as glass (composition) or as the caption colour painted instead.
    virtual bool glass_shows() const = 0;
    // The host window is the active window (WindowIsActive).
    virtual bool window_is_active() const = 0;

    // True while the page is being bound or unbound: events then leave the variables alone.
    virtual bool binding() const = 0;
    virtual void write_variable(const Control& control, std::u16string_view value, std::u16string_view label) = 0;
    // A click on a control whose Tag decides what the page answers.
    virtual void click(Control& control) = 0;

    // The component the user points at in a component tree or list ("Core\Help"), whose
    // description and size the information texts show.
    virtual void component_chosen(std::u16string_view path) = 0;
    // The selection of components changed: the information texts follow.
    virtual void components_changed() = 0;
    // The engine's texts in the setup language.
    virtual const script::EngineText& engine_text() const = 0;
};

struct CreateArgs {
    ControlHost& host;
    const forms::Component& component;
    HWND parent;
    HFONT font;
    int id;
};

// One entry of the class table: the form class name and the family's operations. Every
// operation but `create` may be absent.
struct ControlClass {
    std::string_view name;
    // Creates the control's window (or leaves it null when Windows refuses it).
    void (*create)(Control& control, const CreateArgs& args);
    void (*bind)(Control& control, ControlHost& host, BindContext& context) = nullptr;
    void (*command)(Control& control, ControlHost& host, int code) = nullptr;
    LRESULT (*notify)(Control& control, ControlHost& host, const NMHDR& header) = nullptr;
    void (*draw)(Control& control, ControlHost& host, const DRAWITEMSTRUCT& item) = nullptr;
    // The progress a worker reports; only progress bars and Tag 1 texts show it.
    void (*progress)(Control& control, std::u16string_view text, int position) = nullptr;
    // A track bar or up-down control moved.
    void (*scroll)(Control& control, ControlHost& host) = nullptr;
};

}  // namespace kv::wizard::win32
