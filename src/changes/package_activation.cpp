/*
 * Records what each statement leaves under the Windows Installer engine: a flag line per
 * statement, name/value property pairs, and shortcut or file-type texts. activate looks up the
 * statement's catalogue entry and header, marks its flag, then sets "A" + header and one "P" +
 * header + "_" + n property for each catalogue property that yields a value. set_property and put
 * both replace an existing entry by its key, so a statement that runs again overwrites its earlier
 * values instead of adding new ones.
 */
#include "changes/package_activation.h"

#include "base/numbers.h"
#include "base/text.h"
#include "changes/statement_header.h"
#include "script/catalogue.h"
#include "script/interpreter.h"
#include "script/variables.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace kv::changes {

namespace {

using script::PackageValue;
using script::StatementContext;
using script::StatementInfo;

// A statement missing from the catalogue is a program error, reported as logic_error rather than
// as a script error.
const StatementInfo& catalogue_entry(const StatementContext& s) {
    const StatementInfo* info = script::find_statement(s.name());
    if (!info) throw std::logic_error("no catalogue entry for " + to_utf8(s.name()));
    return *info;
}

// The parameter of the slot, translated when the slot is, expanded, and path-normalized for
// a path slot; nothing when the property is set only for a parameter that refers to a variable
// and this one does not.
std::optional<std::u16string> property_value(StatementContext& s, const StatementInfo& info,
                                              const script::PackageProperty& property) {
    // Slot numbers are 1-based: slot 1 reads info.slots[0].
    int k = script::slot_number(info.name, property.slot);
    const script::Slot& slot = info.slots[size_t(k) - 1];
    // The test looks at the raw, unexpanded parameter: a raw text with no "$" yields nothing,
    // while one containing "$" yields its expanded value.
    if (property.value == PackageValue::WhenReferenced && s.raw(k).find(u'$') == std::u16string::npos) return std::nullopt;
    std::u16string value = slot.translatable ? s.translated_text(k) : s.text(k);
    // Keeps the text before the first "|": "App|x" gives "App"; without a "|" find returns npos
    // and the whole text stays.
    if (property.value == PackageValue::BeforeOption) value = value.substr(0, value.find(u'|'));
    if (slot.kind == script::SlotKind::Path) value = script::collapse_backslashes(value);
    return value;
}

std::u16string slot_text(StatementContext& s, std::u16string_view slot) {
    return s.translated_text(script::slot_number(s.name(), slot));
}

// Replaces the entry `same` finds, or appends: a statement that runs again updates its texts.
template <typename T, typename Same>
void put(std::vector<T>& list, T entry, Same same) {
    // Linear search by the caller's key; a match is replaced in place, so an entry keeps the
    // position of its first run.
    auto found = std::find_if(list.begin(), list.end(), [&](const T& e) { return same(e, entry); });
    if (found == list.end()) list.push_back(std::move(entry));
    else *found = std::move(entry);
}

// Every code unit up to and including space counts as blank, control characters included.
bool is_blank(char16_t c) { return c <= u' '; }

}  // namespace

std::u16string short_and_long_name(std::u16string_view name) {
    // The first six code units are taken before trimming: "My App Tool" gives "My App~1|My App
    // Tool", " Ab" gives "Ab~1| Ab", and an empty name gives "~1|".
    std::u16string_view head = name.substr(0, 6);
    while (!head.empty() && is_blank(head.front())) head.remove_prefix(1);
    while (!head.empty() && is_blank(head.back())) head.remove_suffix(1);
    return std::u16string(head) + u"~1|" + std::u16string(name);
}

void PackageActivation::activate(StatementContext& s) {
    const StatementInfo& info = catalogue_entry(s);
    std::u16string header = statement_header(s);
    size_t statements = s.interpreter().payload().names.size();
    // Grown to the script's statement count, never shrunk; an index past it is ignored.
    if (m_flags.size() < statements) m_flags.resize(statements);
    // The flag is set before the header check, so a setup without headers still counts the
    // statement in activated_count.
    if (s.index() < m_flags.size()) m_flags[s.index()] = u"TRUE";
    // A setup built without headers has no package entries to name.
    if (header.empty()) return;

    set_property(u"A" + header, u"TRUE");
    // k counts every catalogue property, skipped ones included, so numbers follow catalogue
    // positions: the third property stays "_3" even when the second gave no value.
    int k = 0;
    for (const script::PackageProperty& property : info.package_properties) {
        ++k;
        if (auto value = property_value(s, info, property)) set_property(u"P" + header + u"_" + to_text(k), *value);
    }
    switch (info.package_texts) {
    case script::PackageTexts::Shortcut:
        put(m_shortcuts,
            ShortcutTexts{u"P" + header + u"_1", short_and_long_name(slot_text(s, u"name")), slot_text(s, u"description")},
            [](const ShortcutTexts& a, const ShortcutTexts& b) { return a.property == b.property; });
        break;
    case script::PackageTexts::FileType: {
        int identifier = script::slot_number(s.name(), u"identifier");
        // Keyed by the identifier as written, so a rerun replaces the entry even when its
        // translation changed.
        put(m_file_types, FileTypeTexts{s.raw(identifier), s.translated_text(identifier), slot_text(s, u"description")},
            [](const FileTypeTexts& a, const FileTypeTexts& b) { return a.raw_identifier == b.raw_identifier; });
        break;
    }
    case script::PackageTexts::None: break;
    }
}

void PackageActivation::set_property(std::u16string_view name, std::u16string_view value) {
    // Only CR LF pairs are replaced; a bare CR or LF stays as it is.
    std::u16string line = replace_all(value, u"\r\n", u"$NEWLINE$");
    // Names sit at even positions and values at the odd ones after them; i + 1 < size keeps a
    // dangling last name from being matched.
    for (size_t i = 0; i + 1 < m_properties.size(); i += 2) {
        if (m_properties[i] == name) {
            m_properties[i + 1] = std::move(line);
            return;
        }
    }
    // A new name goes to the end, so the list keeps the order in which names were first set.
    m_properties.emplace_back(name);
    m_properties.push_back(std::move(line));
}

}  // namespace kv::changes
