/*
 * Turns a page element's Tag into its information text, taken from the component store or the disk
 * space and formatted in the chosen units, and builds the about box texts around the product word.
 */
#include "wizard/information.h"

#include "base/text.h"
#include "script/engine_text.h"

namespace kv::wizard {

std::optional<std::u16string> information_text(int64_t tag, const InformationSources& s) {
    using changes::FormatSpace;
    if (tag < 2 || tag > 6) return std::nullopt;
    // Tag 5 needs only the disk, so it is answered before the component store is checked.
    if (tag == 5) {
        if (!s.disk) return std::nullopt;
        return FormatSpace(changes::GetFreeSpace(s.variables, *s.disk), s.units);
    }
    if (!s.components) return std::nullopt;
    switch (tag) {
    case 2: return replace_all(s.components->GetComponentDescription(s.current_component), u"$NEWLINE$", u"\r\n");
    case 3: return FormatSpace(s.components->GetComponentSize(s.current_component), s.units);
    case 4: return FormatSpace(s.components->GetRequiredSpace(), s.units);
    default:
        if (!s.disk) return std::nullopt;
        return FormatSpace(changes::GetRemainingSpace(*s.components, s.variables, *s.disk), s.units);
    }
}

AboutBox about_box(std::u16string_view title, std::u16string_view version, std::u16string_view wizard_word) {
    std::u16string product(script::k_product_word);
    AboutBox box{product + std::u16string(wizard_word), u"About " + product + std::u16string(wizard_word) + u"...",
                 u"About " + product, {}};
    std::u16string subject(title);
    // A version shows only after a title: title "Tool" and version "2" give "Tool 2" and a blank
    // line, while a version alone is dropped.
    if (!subject.empty() && !version.empty()) subject += u" " + std::u16string(version);
    if (!subject.empty()) box.text = subject + u"\r\n\r\n";
    box.text += u"This setup runs on " + product + u", a setup engine for Windows.";
    return box;
}

}  // namespace kv::wizard
