// The information texts of a page: static texts and glow labels that show, by their Tag, the
// current component's description (2) and size (3), the space the selection requires (4), the
// free space on the destination drive (5) and the space left after installing (6).
#pragma once

#include "changes/component_store.h"
#include "changes/space.h"
#include "script/variables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::wizard {

struct InformationSources {
    const script::Variables& variables;
    const changes::TComponentStore* components = nullptr;  // none: the component texts stay
    const changes::DiskSpace* disk = nullptr;              // none: the space texts stay
    changes::SpaceUnits units;
    std::u16string_view current_component;  // chosen in the page's tree or check list
};

// The text for a Tag, or nothing when the Tag shows no information or its source is missing.
std::optional<std::u16string> information_text(int64_t tag, const InformationSources& sources);

// The information box of every page (its system menu's entry and its task bar thumbnail
// button): what is being set up, then what runs the setup.
struct AboutBox {
    std::u16string caption;     // "Korvane Wizard"
    std::u16string menu_entry;  // "About Korvane Wizard..."
    std::u16string tooltip;     // "About Korvane"
    std::u16string text;
};
AboutBox about_box(std::u16string_view title, std::u16string_view version, std::u16string_view wizard_word);

}  // namespace kv::wizard
