// What the change statements leave for the Windows Installer engine: under that engine a
// statement changes nothing itself; it switches on its entries of the installation package and
// passes the values of its variable parameters as package properties, which the package
// applies when "Apply Changes" runs it. The catalogue says which properties a statement sets.
#pragma once

#include "script/payload.h"
#include "script/statement_context.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kv::changes {

// A shortcut's texts for the package's shortcut table, found there by the name of its folder
// property.
struct ShortcutTexts {
    std::u16string property;     // "P" + command header + "_1"
    std::u16string name;         // short and long form: "App~1|Application"
    std::u16string description;
    bool operator==(const ShortcutTexts&) const = default;
};

// A file type's texts for the package, found there by the identifier as written.
struct FileTypeTexts {
    std::u16string raw_identifier;
    std::u16string identifier;
    std::u16string description;
    bool operator==(const FileTypeTexts&) const = default;
};

// The short form of a shortcut name the package's tables take: its first six characters,
// trimmed, then "~1|" and the name itself.
std::u16string short_and_long_name(std::u16string_view name);

class PackageActivation {
public:
    // The statement `s` runs under the Windows Installer engine. Raises ScriptError when the
    // setup carries command headers but none for the statement.
    void activate(script::StatementContext& s);

    // Sets a property beside the statements' ones ("MSINTEMP", "ProductLanguage").
    void set_property(std::u16string_view name, std::u16string_view value);

    // One line per statement of the script: "TRUE" once the statement ran, else empty.
    const script::Lines& flags() const { return m_flags; }
    size_t activated_count() const { return size_t(std::count(m_flags.begin(), m_flags.end(), u"TRUE")); }
    // Pairs of lines, name then value, each property once with its latest value; a CR LF
    // inside a value reads "$NEWLINE$".
    const script::Lines& property_list() const { return m_properties; }
    const std::vector<ShortcutTexts>& shortcut_texts() const { return m_shortcuts; }
    const std::vector<FileTypeTexts>& file_type_texts() const { return m_file_types; }

private:
    script::Lines m_flags;
    script::Lines m_properties;
    std::vector<ShortcutTexts> m_shortcuts;
    std::vector<FileTypeTexts> m_file_types;
};

}  // namespace kv::changes
