/*
 * Registers the handlers that read INI and XML settings, edit XML files, evaluate XPath queries,
 * read the registry and read the environment. Each handler looks up its parameters through
 * catalogue slots, asks a QuerySystem or the statements' FileSystem, and assigns one text result.
 * File statements run under a RedirectionGuard built from the bitness mode. Registry statements
 * instead build a RegistryTarget that carries that mode as a registry view. Registry failures come
 * back as marker texts such as NO$KEY, XML failures go to the trace with an empty result, and
 * lists are joined by the $NEWLINE$ token.
 */
#include "statements/query_statements.h"

#include "base/errors.h"
#include "base/lists.h"
#include "base/numbers.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "statements/statement_slots.h"
#include "statements/xml_queries.h"
#include "xml/parser.h"
#include "xml/xml_edit.h"
#include "xml/xpath.h"

namespace kv::statements {

namespace {

using script::StatementContext;

// This token is placed between joined pieces in place of a line break; strings.cpp spells the same
// text when it rewrites CRLF pairs.
constexpr std::u16string_view k_line_break_token = u"$NEWLINE$";
// Get INI File Settings keeps at most this many characters of the value it reads.
constexpr size_t k_ini_value_limit = 25999;

// The token goes only between pieces: {"a","b","c"} gives "a$NEWLINE$b$NEWLINE$c", a single piece
// comes back as it is, and an empty list gives empty text.
std::u16string joined(const std::vector<std::u16string>& pieces) {
    std::u16string out;
    for (size_t i = 0; i < pieces.size(); ++i) out += (i ? std::u16string(k_line_break_token) : u"") + pieces[i];
    return out;
}

// The XML file at `path`, or nothing when it is missing or no XML; why goes to the trace.
std::optional<xml::Document> load_xml(StatementContext& s, FileSystem& files, const std::u16string& path) {
    // A missing file is not traced; the caller just ends up with an empty result.
    if (!files.file_exists(path)) return std::nullopt;
    auto bytes = files.read(path);
    if (!bytes) {
        s.host().trace(s.name() + u": cannot read " + path);
        return std::nullopt;
    }
    xml::ParseResult loaded = xml::parse(*bytes);
    if (!loaded.ok()) {
        s.host().trace(s.name() + u": " + path + u" is not well-formed XML: " + from_utf8(loaded.error));
        return std::nullopt;
    }
    return std::move(loaded.document);
}

// The first parameter of a registry statement: the result variable, then after "|" a remote
// computer, honoured only for the local machine and users roots.
struct RegistryTarget {
    std::u16string result_name;
    RegistryKey key;
};

// Splits the first parameter at its first "|". "RES|PC1" with root "2" names the variable RES and
// the computer "\\PC1"; without a bar the whole parameter is the name. A root that is not plain
// decimal throws a ConversionError before the result variable is ensured.
RegistryTarget registry_target(StatementContext& s, const StatementSlots& p, const std::u16string& bitness_mode) {
    std::u16string first = s.raw(p[u"result"]);
    size_t bar = first.find(u'|');
    RegistryTarget target;
    target.result_name = first.substr(0, bar);
    std::u16string root_text = s.text(p[u"root"]);
    auto root = parse_decimal_int32(root_text);
    if (!root) throw ConversionError("'" + to_utf8(root_text) + "' is not a valid integer value");
    target.key.root = *root;
    // The root is compared as text, so only the exact spellings "2" and "3" allow a remote
    // computer. A computer that expands to nothing keeps the key local.
    if (bar != std::u16string::npos && (root_text == u"2" || root_text == u"3")) {
        std::u16string computer = s.variables().expand(first.substr(bar + 1));
        if (!computer.empty()) target.key.computer = computer.starts_with(u"\\\\") ? computer : u"\\\\" + computer;
    }
    target.key.path = s.path(p[u"key"]);
    // Any mode other than "Win32" opens the 64-bit view.
    target.key.view = bitness_mode == u"Win32" ? RegistryView::Bits32 : RegistryView::Bits64;
    s.variables().ensure_result_variable(target.result_name, s.name());
    return target;
}

// Each failure status answers its marker text, and a successful read answers the value's text; the
// value name is read as a path.
std::u16string check_registry(StatementContext& s, const StatementSlots& p, QuerySystem& system, const RegistryTarget& target) {
    RegistryValue value;
    switch (system.read_value(target.key, s.path(p[u"value-name"]), value)) {
    case RegistryStatus::NoComputer: return u"NO$COMPUTER";
    case RegistryStatus::NoKey: return u"NO$KEY";
    case RegistryStatus::NoValue: return u"NO$VALUE";
    case RegistryStatus::ReadError: return u"READ$ERROR";
    case RegistryStatus::Read: break;
    }
    return registry_value_text(value);
}

// The result variable is ensured before the file is loaded. It is set even when loading fails, and
// then to empty text.
void xml_file_settings(StatementContext& s, const StatementSlots& p, FileSystem& files) {
    std::u16string result_name = s.raw(p[u"result"]);
    s.variables().ensure_result_variable(result_name, s.name());
    std::u16string result;
    if (auto document = load_xml(s, files, s.path(p[u"file"])))
        result = xml_file_setting(*document, s.path(p[u"element-path"]), s.text(p[u"attribute"]));
    s.set_result(result_name, result);
}

// Only XPath errors are caught and traced, which leaves the result empty; any other exception from
// the evaluation leaves the handler.
void xpath_query(StatementContext& s, const StatementSlots& p, FileSystem& files) {
    std::u16string result_name = s.raw(p[u"result"]);
    s.variables().ensure_result_variable(result_name, s.name());
    std::u16string result;
    if (auto document = load_xml(s, files, s.path(p[u"file"]))) {
        try {
            result = evaluate_xpath_query(*document, s.path(p[u"query"]), s.text(p[u"return"]));
        } catch (const xml::XPathError& e) {
            s.host().trace(s.name() + u": " + from_utf8(e.what()));
        }
    }
    s.set_result(result_name, result);
}

// The statements' file system as the XML edit reaches the disk.
class StatementXmlFiles : public xml::XmlFiles {
public:
    explicit StatementXmlFiles(FileSystem& files) : m_files(files) {}
    std::optional<std::string> read(const std::u16string& path) override { return m_files.read(path); }
    bool exists(const std::u16string& path) override { return m_files.file_exists(path); }
    bool write(const std::u16string& path, const std::string& bytes) override { return m_files.write(path, bytes); }
    bool copy(const std::u16string& from, const std::u16string& to) override { return m_files.copy(from, to); }

private:
    // Held by reference, because the adapter lives only for the duration of one edit_xml_file
    // call.
    FileSystem& m_files;
};

// Reads parameter k as a 32-bit integer in the inclusive range lowest..highest; "3" checked
// against 0..2 throws a ConversionError that names the range.
int whole_number(StatementContext& s, int k, int lowest, int highest) {
    std::u16string text = s.text(k);
    auto n = parse_int32(text);
    if (!n || *n < lowest || *n > highest)
        throw ConversionError("'" + to_utf8(text) + "' is not a number from " + std::to_string(lowest) + " to " +
                              std::to_string(highest));
    return *n;
}

// "Edit XML File": acts at once, journals nothing. A file that cannot be edited is left as it
// was; why goes to the trace.
void edit_xml_file(StatementContext& s, const StatementSlots& p, FileSystem& files) {
    // Every parameter is read and checked before the edit runs, so a bad format or operation
    // number throws with the file untouched.
    xml::XmlFileEdit request;
    request.file = s.path(p[u"file"]);
    // The encoding is taken raw, without variable expansion.
    request.new_encoding = s.raw(p[u"encoding"]);
    request.layout = xml::Layout(whole_number(s, p[u"format"], 0, 2));
    request.preserve_space = is_true(s.text(p[u"preserve-space"]));
    request.backup = is_true(s.text(p[u"backup"]));
    request.edit.path = xml::element_path(s.path(p[u"element-path"]));
    request.edit.text = s.text(p[u"text"]);
    // Attributes form a comma list whose entries are themselves comma lists of name and value.
    // resize(2) gives a lone name an empty value and drops any third piece, and both halves are
    // expanded afterwards.
    for (const std::u16string& entry : from_comma_text(s.raw(p[u"attributes"]))) {
        std::vector<std::u16string> pair = from_comma_text(entry);
        pair.resize(2);
        request.edit.attributes.emplace_back(s.variables().expand(pair[0]), s.variables().expand(pair[1]));
    }
    // Operation numbers 1 to 4 map onto EditOperation, just as format 0 to 2 maps onto Layout
    // above.
    request.edit.operation = xml::EditOperation(whole_number(s, p[u"operation"], 1, 4));
    request.edit.all_matches = is_true(s.text(p[u"all-matches"]));
    StatementXmlFiles xml_files(files);
    std::string error = xml::edit_xml_file(xml_files, request);
    // An empty error text means the edit went through; any other error is only traced, never
    // thrown.
    if (!error.empty()) s.host().trace(s.name() + u": " + from_utf8(error));
}

}  // namespace

std::u16string registry_value_text(const RegistryValue& value) {
    // Rebuilds UTF-16 units from little-endian byte pairs: bytes 41 00 42 00 give "AB", and an odd
    // last byte is dropped.
    auto units = [&] {
        std::u16string text;
        for (size_t i = 0; i + 1 < value.data.size(); i += 2)
            text += char16_t(static_cast<unsigned char>(value.data[i]) | (static_cast<unsigned char>(value.data[i + 1]) << 8));
        return text;
    };
    switch (value.type) {
    case k_reg_sz:
    case k_reg_expand_sz: {
        std::u16string text = units();
        // The text stops at the first NUL, so a stored terminator never appears in the result.
        return text.substr(0, text.find(u'\0'));
    }
    case k_reg_dword: {
        // Fewer than four bytes cannot hold the number, so the value reports a read error instead.
        if (value.data.size() < 4) return u"READ$ERROR";
        uint32_t n = 0;
        // Assembles the number little-endian from the first four bytes; FF FF FF FF reads as -1
        // once it is cast to signed.
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(value.data[size_t(i)]);
        return to_text(static_cast<int32_t>(n));
    }
    case k_reg_binary: {
        static constexpr char16_t k_hex[] = u"0123456789ABCDEF";
        std::u16string text;
        for (char byte : value.data) {
            auto b = static_cast<unsigned char>(byte);
            // The high nibble comes first, so byte 0x0A gives "0A".
            text += k_hex[b >> 4];
            text += k_hex[b & 15];
        }
        return text;
    }
    case k_reg_multi_sz: {
        std::vector<std::u16string> strings;
        // Splitting "a\0b\0\0" gives "a", "b" and then an empty piece, where the loop stops; the
        // result is "a$NEWLINE$b", and a leading empty string yields empty text.
        for (std::u16string& piece : split(units(), u'\0')) {
            if (piece.empty()) break;  // the empty string ends the list
            strings.push_back(std::move(piece));
        }
        return joined(strings);
    }
    // Every other type, the 64-bit number type among them, answers this marker.
    default: return u"UNKNOWN$TYPE";
    }
}

// The lambdas capture references to the service members, so the services must stay alive as long
// as the handlers can run.
void add_query_statements(script::StatementHandlers& handlers, const QueryServices& services) {
    QuerySystem& system = services.system;
    FileSystem& files = services.files;
    const std::u16string& bitness = services.bitness_mode;

    add_handler(handlers, u"Get INI File Settings", [&system, &files, &bitness](StatementContext& s, const StatementSlots& p) {
        // The guard is built from the files and the mode, and it lives until the handler returns.
        RedirectionGuard redirection(files, bitness);
        std::u16string result_name = s.raw(p[u"result"]);
        s.variables().ensure_result_variable(result_name, s.name());
        std::u16string section = s.path(p[u"section"]), key = s.path(p[u"key"]);
        std::u16string value;
        // With an empty section or key the system is not asked and the result is empty; otherwise
        // the value is cut to k_ini_value_limit characters.
        if (!section.empty() && !key.empty()) value = system.ini_value(s.path(p[u"file"]), section, key).substr(0, k_ini_value_limit);
        s.set_result(result_name, value);
    });
    add_handler(handlers, u"Get XML File Settings", [&files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        xml_file_settings(s, p, files);
    });
    add_handler(handlers, u"Edit XML File", [&files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        edit_xml_file(s, p, files);
    });
    add_handler(handlers, u"Evaluate XPath Query", [&files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        xpath_query(s, p, files);
    });
    // The failure markers are assigned as they are, so a script can test the result for NO$KEY and
    // the like.
    add_handler(handlers, u"Check Registry", [&system, &bitness](StatementContext& s, const StatementSlots& p) {
        RegistryTarget target = registry_target(s, p, bitness);
        s.set_result(target.result_name, check_registry(s, p, system, target));
    });
    add_handler(handlers, u"Read Registry", [&system, &bitness](StatementContext& s, const StatementSlots& p) {
        static constexpr std::u16string_view k_markers[] = {u"READ$ERROR", u"NO$KEY", u"NO$VALUE", u"UNKNOWN$TYPE",
                                                            u"BINARY$VALUE", u"NO$COMPUTER"};
        RegistryTarget target = registry_target(s, p, bitness);
        std::u16string result = check_registry(s, p, system, target);
        // Any result equal to a marker is cleared, so a stored string that reads "NO$KEY" also
        // comes back empty.
        for (std::u16string_view marker : k_markers)
            if (result == marker) result.clear();
        s.set_result(target.result_name, result);
    });
    add_handler(handlers, u"Find All Registry", [&system, &bitness](StatementContext& s, const StatementSlots& p) {
        RegistryTarget target = registry_target(s, p, bitness);
        // A key that cannot be opened gives an empty list and so an empty result. The subkeys flag
        // is read raw, without expansion.
        std::vector<std::u16string> names = system.names(target.key, is_true(s.raw(p[u"subkeys"]))).value_or(std::vector<std::u16string>{});
        for (std::u16string& name : names)
            if (name.empty()) name = u"(Default)";
        s.set_result(target.result_name, joined(names));
    });
    add_handler(handlers, u"Get Environment", [&system](StatementContext& s, const StatementSlots& p) {
        std::u16string name = s.text(p[u"name"]);
        // An empty name returns every "name=value" entry joined by the line-break token. Otherwise
        // the name is wrapped in percent signs and expanded by the system, so "TEMP" is asked as
        // "%TEMP%".
        std::u16string result = name.empty() ? joined(system.environment()) : system.expand_environment(u"%" + name + u"%");
        // The result name is upper-cased here and is not passed to ensure_result_variable first.
        s.set_result(upper(s.variable(p[u"result"])), result);
    });
}

}  // namespace kv::statements
