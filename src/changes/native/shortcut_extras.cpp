/*
 * Turns the shortcut extras into calls on NativeSystem. Each link list sets one link property. The
 * pin lines are then parsed into PinEntry values, and each letter becomes one pin or unpin call.
 * In PinMode::All every letter of every current line is pinned. In the other mode, installed and
 * current entries are matched by link without regard to case, and letters_minus decides what to
 * unpin and what to pin.
 */
#include "changes/native/shortcut_extras.h"

#include "base/text.h"

namespace kv::changes::native {

namespace {

// The letters that name a place, in the order letters_minus returns them.
constexpr std::u16string_view k_letters = u"7X8";

std::optional<PinPlace> place_of(char16_t letter) {
    // Letters match without regard to case, so "x" also means the Start menu; any other character
    // yields no place and is skipped.
    switch (to_upper(letter)) {
    case u'7': return PinPlace::Taskbar;
    case u'X': return PinPlace::StartMenu;
    case u'8': return PinPlace::StartScreen;
    default: return std::nullopt;
    }
}

void pin_letters(NativeSystem& system, const PinEntry& entry, std::u16string_view letters, PinAction action) {
    for (char16_t letter : letters)
        if (auto place = place_of(letter)) system.pin(entry.link, *place, action, entry.target);
}

// Returns the first entry whose link matches without regard to case, so a later entry with the
// same link is never found.
const PinEntry* same_link(const std::vector<PinEntry>& entries, const std::u16string& link) {
    for (const PinEntry& e : entries)
        if (equals_ignore_case(e.link, link)) return &e;
    return nullptr;
}

}  // namespace

PinEntry parse_pin_entry(std::u16string_view line) {
    size_t first = line.find(u'|');
    // With no bar, the whole line is the link, with no letters and no target.
    if (first == std::u16string_view::npos) return {std::u16string(line), {}, {}};
    size_t second = line.find(u'|', first + 1);
    // With only one bar, the letters run to the end of the line; for example "a.lnk|7X" gives link
    // "a.lnk", letters "7X" and an empty target.
    std::u16string_view letters = line.substr(first + 1, second == std::u16string_view::npos ? std::u16string_view::npos : second - first - 1);
    std::u16string target = second == std::u16string_view::npos ? std::u16string() : std::u16string(line.substr(second + 1));
    return {std::u16string(line.substr(0, first)), std::u16string(letters), target};
}

std::u16string letters_minus(std::u16string_view a, std::u16string_view b) {
    std::u16string out;
    // Walks k_letters rather than `a`, so the result holds each letter at most once, uppercase, in
    // 7, X, 8 order; for example a = "8x7" and b = "7" gives "X8".
    for (char16_t letter : k_letters) {
        bool in_a = find_ignore_case(a, std::u16string(1, letter)) != std::u16string::npos;
        bool in_b = find_ignore_case(b, std::u16string(1, letter)) != std::u16string::npos;
        if (in_a && !in_b) out.push_back(letter);
    }
    return out;
}

void apply_shortcut_extras(NativeSystem& system, const ShortcutExtras& extras, PinMode mode,
                           const std::vector<std::u16string>& installed_pins) {
    for (const auto& link : extras.start_pin) system.set_link_property(link, LinkProperty::StartPinOption, {}, 1);
    for (const auto& link : extras.prevent_pinning) system.set_link_property(link, LinkProperty::PreventPinning, {}, 0);
    for (const auto& link : extras.run_as) system.set_link_property(link, LinkProperty::RunAsAdministrator, {}, 0);
    for (const auto& link : extras.new_install) system.set_link_property(link, LinkProperty::ExcludeFromShowInNewInstall, {}, 0);
    // Identifiers are read in pairs; an odd last line has no partner and is left out.
    for (size_t i = 0; i + 1 < extras.identifiers.size(); i += 2)
        system.set_link_property(extras.identifiers[i], LinkProperty::AppUserModelId, extras.identifiers[i + 1], 0);

    std::vector<PinEntry> current, installed;
    for (const auto& line : extras.pins) current.push_back(parse_pin_entry(line));
    for (const auto& line : installed_pins) installed.push_back(parse_pin_entry(line));
    if (mode == PinMode::All) {
        for (const PinEntry& entry : current) pin_letters(system, entry, entry.letters, PinAction::Pin);
        return;
    }
    // An installed letter that the current entry for the same link no longer has is unpinned, and
    // a link missing from the current list loses all its letters; for example installed "a|7X8"
    // and current "a|7" unpins X and 8.
    for (const PinEntry& entry : installed) {
        const PinEntry* kept = same_link(current, entry.link);
        pin_letters(system, entry, letters_minus(entry.letters, kept ? kept->letters : u""), PinAction::Unpin);
    }
    // Only the letters the installed copy lacked are pinned, so a letter that is already pinned is
    // not pinned again.
    for (const PinEntry& entry : current) {
        const PinEntry* had = same_link(installed, entry.link);
        pin_letters(system, entry, letters_minus(entry.letters, had ? had->letters : u""), PinAction::Pin);
    }
}

}  // namespace kv::changes::native
