#include "wizard/binding.h"

#include "base/text.h"
#include "script/engine_text.h"

namespace kv::wizard {

std::optional<std::u16string> read_binding(const script::Variables& variables, std::u16string_view hint) {
    if (hint.empty()) return std::nullopt;
    std::u16string name = script::strip_reference(hint);
    if (name.empty()) name = hint;
    if (!variables.exists(name)) return std::nullopt;
    return variables.expand(variables.get(name));
}

std::u16string template_of(BindContext& context, std::u16string_view dialog, std::u16string_view control,
                           std::u16string_view current) {
    std::u16string key = std::u16string(dialog) + u"." + std::u16string(control);
    auto [entry, added] = context.templates.try_emplace(key, current);
    return entry->second;
}

std::u16string expand_template(BindContext& context, std::u16string_view dialog, std::u16string_view control,
                               std::u16string_view current) {
    return context.variables.expand(template_of(context, dialog, control, current));
}

std::u16string_view edit_default(int64_t tag) {
    switch (tag) {
    case 1: return u"$STARTMENU$";
    case 2: return u"$TARGETDIR$";
    case 3: return u"$USERNAME$";
    case 4: return u"$USERCOMPANY$";
    default: return {};
    }
}

std::u16string memo_text(std::u16string_view text) { return replace_all(text, u"$NEWLINE$", u"\r\n"); }

std::u16string caption_with_suffix(std::u16string_view caption, bool logo_off, std::u16string_view wizard_word) {
    std::u16string suffix = u" - " + std::u16string(script::k_product_word) + std::u16string(wizard_word);
    std::u16string result(caption);
    size_t found = result.find(suffix);
    if (logo_off) {
        if (found != std::u16string::npos) result.erase(found, suffix.size());
    } else if (found == std::u16string::npos) {
        result += suffix;
    }
    return result;
}

}  // namespace kv::wizard
