// The shortcut extras: what "Create Shortcut" options ask of the link files once they exist
// (shell properties, the run-as flag) and the pins of the links to the taskbar, the Start menu
// and the Start screen.
#pragma once

#include "changes/native/native_system.h"

#include <string>
#include <vector>

namespace kv::changes::native {

struct ShortcutExtras {
    std::vector<std::u16string> start_pin;        // StartPinOption 1
    std::vector<std::u16string> prevent_pinning;
    std::vector<std::u16string> run_as;
    std::vector<std::u16string> new_install;      // excluded from "newly installed"
    std::vector<std::u16string> identifiers;      // pairs of lines: link, application identifier
    std::vector<std::u16string> pins;             // link + "|" + letters + "|" + target
};

// One pin entry split at its first two bars.
struct PinEntry {
    std::u16string link, letters, target;
};
PinEntry parse_pin_entry(std::u16string_view line);

// The letters of `a` that `b` does not have ("7", "X", "8"; others are ignored).
std::u16string letters_minus(std::u16string_view a, std::u16string_view b);

enum class PinMode {
    All,         // "PIN": every letter of every current entry is pinned
    Difference,  // "UNPIN": installed letters no current entry keeps are unpinned, new ones pinned
};

// Applies the link properties in their order (start pin, prevent pinning, run as, new install,
// identifiers), then the pins. Failures are passed over.
void apply_shortcut_extras(NativeSystem& system, const ShortcutExtras& extras, PinMode mode,
                           const std::vector<std::u16string>& installed_pins);

}  // namespace kv::changes::native
