/*
 * Computes the texts a wizard page's controls receive when bound: the values of bound variables,
 * control templates expanded through the variables, edit-field defaults, memo line breaks,
 * destination-folder edits, a named font character set and the caption with or without the product
 * suffix. The functions share no state except context.templates. template_of records there the
 * first text seen for each dialog and control pair, and expand_template builds on that record. The
 * folder walk asks the caller whether a folder exists, so no file system access happens here.
 */
#include "wizard/binding.h"

#include "base/paths.h"
#include "base/text.h"
#include "script/engine_text.h"

namespace kv::wizard {

std::optional<std::u16string> read_binding(const script::Variables& variables, std::u16string_view hint) {
    if (hint.empty()) return std::nullopt;
    // A hint given as a reference is reduced to its name. When stripping leaves nothing, the hint
    // itself is used as the name.
    std::u16string name = script::strip_reference(hint);
    if (name.empty()) name = hint;
    if (!variables.exists(name)) return std::nullopt;
    // The stored value is expanded on every read, so references inside it resolve against the
    // variables as they are now.
    return variables.expand(variables.get(name));
}

// The template is taken once per run; with a language selected, the translation of the
// control's text stands in for it whenever the tables hold one, so that a change of language
// during the run shows on the next binding.
std::u16string template_of(BindContext& context, std::u16string_view dialog, std::u16string_view control,
                           std::u16string_view current) {
    std::u16string key = std::u16string(dialog) + u"." + std::u16string(control);
    // try_emplace stores `current` only on the first call for the key. Later calls leave it
    // untouched, even when a translation is returned, so the stored template stays the
    // untranslated design text.
    auto [entry, added] = context.templates.try_emplace(key, current);
    // An empty translation counts as none and falls back to the stored template.
    if (context.translator)
        if (auto translated = context.translator->control_text(dialog, control); translated && !translated->empty())
            return *translated;
    return entry->second;
}

std::u16string expand_template(BindContext& context, std::u16string_view dialog, std::u16string_view control,
                               std::u16string_view current) {
    return context.variables.expand(template_of(context, dialog, control, current));
}

// Tags other than 1 to 4 give an empty view. The views point at string literals, so they stay
// valid after return.
std::u16string_view edit_default(int64_t tag) {
    switch (tag) {
    case 1: return u"$STARTMENU$";
    case 2: return u"$TARGETDIR$";
    case 3: return u"$USERNAME$";
    case 4: return u"$USERCOMPANY$";
    default: return {};
    }
}

// Each occurrence becomes a CR LF pair.
std::u16string memo_text(std::u16string_view text) { return replace_all(text, u"$NEWLINE$", u"\r\n"); }

std::u16string existing_target_folder(std::u16string_view destination,
                                      const std::function<bool(std::u16string_view)>& folder_exists) {
    if (destination.empty()) return {};
    std::u16string folder = with_backslash(std::u16string(destination));
    // The walk stops with an empty result when the parent no longer changes, is empty or is a lone
    // backslash, so it always ends at the root.
    while (!folder_exists(folder)) {
        std::u16string parent = folder_of(without_backslash(folder));
        if (parent == folder || parent.empty() || parent == u"\\") return {};
        folder = std::move(parent);
    }
    return folder;
}

std::u16string destination_tail(std::u16string_view destination, std::u16string_view existing) {
    // Works by length alone and assumes `existing` is a prefix. With destination "C:\P\Acme\App"
    // and existing "C:\P\" (5 characters), the result is "Acme\App".
    if (existing.empty() || destination.size() <= existing.size()) return {};
    return std::u16string(destination.substr(existing.size()));
}

std::u16string destination_update(std::u16string_view destination, std::u16string_view tail, std::u16string_view picked) {
    if (picked.empty()) return {};
    // With no destination the pick is compared with itself and returned unchanged.
    if (destination.empty()) destination = picked;
    // The comparison ignores case: destination "c:\apps\x" with pick "C:\Apps" is kept. Pick
    // "D:\Tools" with tail "Acme\App" gives "D:\Tools\Acme\App".
    if (lower(destination).starts_with(lower(picked))) return std::u16string(destination);
    return with_backslash(std::u16string(picked)) + std::u16string(tail);
}

std::optional<int> charset_override(std::u16string_view name) {
    struct Named { std::u16string_view name; int code; };
    static constexpr Named charsets[] = {
        {u"ANSI_CHARSET", 0},        {u"DEFAULT_CHARSET", 1},    {u"SYMBOL_CHARSET", 2},      {u"MAC_CHARSET", 77},
        {u"SHIFTJIS_CHARSET", 128},  {u"HANGEUL_CHARSET", 129},  {u"JOHAB_CHARSET", 130},     {u"GB2312_CHARSET", 134},
        {u"CHINESEBIG5_CHARSET", 136}, {u"GREEK_CHARSET", 161},  {u"TURKISH_CHARSET", 162},   {u"VIETNAMESE_CHARSET", 163},
        {u"HEBREW_CHARSET", 177},    {u"ARABIC_CHARSET", 178},   {u"BALTIC_CHARSET", 186},    {u"RUSSIAN_CHARSET", 204},
        {u"THAI_CHARSET", 222},      {u"EASTEUROPE_CHARSET", 238}, {u"OEM_CHARSET", 255},
    };
    // A linear search that ignores case; the first matching name wins.
    for (auto const& charset : charsets)
        if (equals_ignore_case(charset.name, name)) return charset.code;
    return std::nullopt;
}

std::u16string caption_with_suffix(std::u16string_view caption, bool logo_off, std::u16string_view wizard_word) {
    // The suffix is " - " followed by the product word and the wizard word, with nothing between
    // the two words.
    std::u16string suffix = u" - " + std::u16string(script::k_product_word) + std::u16string(wizard_word);
    std::u16string result(caption);
    size_t found = result.find(suffix);
    // Only the first occurrence is removed, and the suffix is appended only when it is absent, so
    // repeated calls never stack it.
    if (logo_off) {
        if (found != std::u16string::npos) result.erase(found, suffix.size());
    } else if (found == std::u16string::npos) {
        result += suffix;
    }
    return result;
}

}  // namespace kv::wizard
