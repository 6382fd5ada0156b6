/*
 * Reads and writes the project file, a text of "key = value" lines. read_project first rejects any
 * control character, then ProjectReader walks the text line by line: blank and '#' lines are
 * skipped, "define" lines become compiler variables, and every other key goes through assign,
 * which checks the value and stores it in the Project. Each line's std::invalid_argument becomes a
 * diagnostic carrying that line's number, so one pass reports every faulty line. key_lines records
 * where each key was read, for later checks. write_project emits the keys in a fixed order that
 * read_project reads back.
 */
#include "builder/project.h"

#include "base/numbers.h"
#include "base/text.h"
#include "builder/diagnostics.h"
#include "builder/name_guid.h"
#include "builder/setup_identity.h"

#include <algorithm>

namespace kv::builder {

namespace {

// The position in this list is the index into product_information: assign stores at the found
// index and write_project writes in this order. Index 5 ("version") also feeds
// effective_revision_code.
constexpr std::array<std::string_view, 6> k_information_keys = {"publisher", "contact",  "help-link",
                                                               "update-link", "comments", "version"};

// Only spaces and tabs count as blanks; "  a b \t" gives "a b", and an all-blank text gives an
// empty view.
std::string_view trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A path inside the project: relative, no "..", no drive. Answers it with '/' separators.
std::string project_path(std::string_view value) {
    std::string path(value);
    // Backslashes become '/' before any check, so "a\..\b" is refused just as "a/../b" is.
    std::replace(path.begin(), path.end(), '\\', '/');
    // A leading '/' or any ':' anywhere (as in "C:x") is refused as not relative.
    if (path.empty() || path.front() == '/' || path.find(':') != std::string::npos)
        throw std::invalid_argument("'" + std::string(value) + "' must be a path relative to the project folder");
    size_t start = 0;
    // The condition `start <= size` also visits the part after the last '/', so "a/.." checks both
    // "a" and "..". Only a part exactly equal to ".." is refused; "." and "..a" pass.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        if (part == "..") throw std::invalid_argument("'" + std::string(value) + "' must stay inside the project folder");
        start = end + 1;
    }
    // Trailing separators go, and with them blanks they left at the end, which a reader of the
    // written project would trim.
    while (path.size() > 1 && (path.back() == '/' || path.back() == ' ' || path.back() == '\t')) path.pop_back();
    return path;
}

// Builds one Project and its diagnostics; read moves m_project out, so it is called once per
// reader.
class ProjectReader {
public:
    explicit ProjectReader(const std::string& file) : m_file(file) {}

    Project read(std::string_view text) {
        // A UTF-8 byte-order mark at the start is dropped so it does not become part of the first
        // key.
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        int number = 0;
        // `number == 0` lets an empty text still pass once through the body. The break below stops
        // after the last line, so a final "\n" adds no extra blank line.
        while (!text.empty() || number == 0) {
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            ++number;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            try {
                read_line(line, number);
            } catch (const std::invalid_argument& e) {
                // Only std::invalid_argument is turned into a diagnostic; any other exception
                // leaves read.
                m_errors.push_back({m_file, number, e.what()});
            }
            if (text.empty()) break;
        }
        if (m_project.sources.empty()) m_errors.push_back({m_file, 0, "no script source listed (add a line 'source = main.kvs')"});
        return std::move(m_project);
    }

    std::vector<Diagnostic>& errors() { return m_errors; }

private:
    void read_line(std::string_view line, int number) {
        std::string_view content = trim(line);
        // A '#' counts as a comment only as the first non-blank character; a '#' later on the line
        // stays part of the value.
        if (content.empty() || content.front() == '#') return;
        // The split is at the first '=', so a value may itself contain '='.
        size_t equals = content.find('=');
        if (equals == std::string_view::npos) throw std::invalid_argument("expected 'key = value'");
        std::string key(trim(content.substr(0, equals)));
        std::u16string value = from_utf8(trim(content.substr(equals + 1)));
        if (key == "define" || key.starts_with("define ") || key.starts_with("define\t")) {
            // For "define NAME = value" the key is "define NAME"; dropping its first six
            // characters leaves the name. A bare "define" gives an empty name, which define
            // refuses.
            define(std::string(trim(std::string_view(key).substr(6))), value);
            return;
        }
        // The list keys may repeat; any other key seen before is refused with the line it was
        // first read on.
        if (!is_list_key(key) && m_project.key_lines.contains(key))
            throw std::invalid_argument("'" + key + "' is set twice (first on line " +
                                        std::to_string(m_project.key_lines[key]) + ")");
        // emplace keeps an existing entry, so key_lines holds the first line. The key is recorded
        // before assign runs, so a line whose value is refused still counts as the key's first.
        m_project.key_lines.emplace(key, number);
        assign(key, value);
        // Runs only after assign succeeded, so back() is the entry this line just added, already
        // normalised by project_path.
        if (key == "support") m_project.key_lines.emplace("support " + m_project.support_files.back(), number);
        if (key == "source") m_project.key_lines.emplace("source " + m_project.sources.back(), number);
    }

    static bool is_list_key(const std::string& key) { return key == "plugin" || key == "support" || key == "source"; }

    // Appends name then value, keeping compiler_variables as flat pairs; a repeated name is
    // appended again.
    void define(const std::string& name, const std::u16string& value) {
        if (name.empty() || name.find_first_of("#$ \t") != std::string::npos)
            throw std::invalid_argument("'define' needs a variable name without blanks, '#' or '$'");
        if (value == u"$") throw std::invalid_argument("a compiler variable cannot hold a lone '$'");
        m_project.compiler_variables.push_back(from_utf8(name));
        m_project.compiler_variables.push_back(value);
    }

    void assign(const std::string& key, const std::u16string& value) {
        Project& p = m_project;
        auto info = std::find(k_information_keys.begin(), k_information_keys.end(), key);
        if (info != k_information_keys.end()) {
            p.product_information[info - k_information_keys.begin()] = value;
        } else if (key == "title") {
            p.title = value;
        } else if (key == "base-name") {
            if (value.empty() || value.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos)
                throw std::invalid_argument("'base-name' must be a file name without folder or wildcards");
            p.base_name = value;
        } else if (key == "product-code" || key == "revision-code") {
            // An empty value is allowed and leaves the code to be derived from the title.
            if (!value.empty() && !is_registry_guid(value))
                throw std::invalid_argument("'" + key + "' must be a GUID such as {0A1B2C3D-0000-4000-8000-00112233AABB}");
            (key == "product-code" ? p.product_code : p.revision_code) = value;
        } else if (key == "build-kind" || key == "code-page") {
            auto number = parse_int32(value);
            // The value is already trimmed; the check for a leading blank adds to whatever
            // parse_int32 refuses.
            if (!number || value.empty() || value.front() == u' ')
                throw std::invalid_argument("'" + key + "' must be a decimal integer");
            (key == "build-kind" ? p.build_kind : p.code_page) = *number;
        } else if (key == "default-language") {
            p.default_language = value;
        } else if (key == "offer-language") {
            p.offer_language = value;
        } else if (key == "plugin") {
            if (value.empty() || value == u"$") throw std::invalid_argument("'plugin' needs a statement name");
            p.plugin_statements.push_back(value);
        } else if (key == "support") {
            p.support_files.push_back(project_path(to_utf8(value)));
        } else if (key == "source") {
            std::string path = project_path(to_utf8(value));
            // The comparison uses the normalised path, so "a\b.kvs" and "a/b.kvs" count as the
            // same source.
            if (std::find(p.sources.begin(), p.sources.end(), path) != p.sources.end())
                throw std::invalid_argument("source '" + path + "' is listed twice");
            p.sources.push_back(path);
        } else if (key == "forms") {
            p.forms_folder = project_path(to_utf8(value));
        } else if (key == "translations") {
            p.translations_folder = project_path(to_utf8(value));
        } else if (key == "icon") {
            p.identity.icon = project_path(to_utf8(value));
        } else if (key == "file-version") {
            if (!parse_version_numbers(value))
                throw std::invalid_argument("'file-version' must be one to four numbers from 0 to 65535 separated by dots, such as 2.1.0.7");
            p.identity.file_version = value;
        } else if (key == "file-description") {
            p.identity.file_description = value;
        } else if (key == "copyright") {
            p.identity.copyright = value;
        } else if (key == "product-name") {
            p.identity.product_name = value;
        } else if (key == "company") {
            p.identity.company = value;
        } else if (key == "sign-command") {
            // The command is kept as UTF-8 text; split_command and run_program in run_program.cpp
            // take that form.
            if (to_utf8(value).find("{file}") == std::string::npos)
                throw std::invalid_argument("'sign-command' needs {file} where the path of the file to sign goes");
            p.sign_command = to_utf8(value);
        } else {
            throw std::invalid_argument("unknown key '" + key + "'");
        }
    }

    std::string m_file;
    Project m_project;
    std::vector<Diagnostic> m_errors;
};

}  // namespace

// Answers 0 for a key never read, the same number used for faults of the file as a whole.
int Project::line_of(const std::string& key) const {
    auto found = key_lines.find(key);
    return found == key_lines.end() ? 0 : found->second;
}

// The product code names the product in the engine cache across all its versions, so it
// follows the title only; each version is a new revision.
std::u16string Project::effective_product_code() const {
    return product_code.empty() ? name_guid(k_builder_namespace, u"product-code:" + title) : product_code;
}

std::u16string Project::effective_revision_code() const {
    if (!revision_code.empty()) return revision_code;
    // The title and version are joined by a newline, so a new version gives a new revision code
    // while effective_product_code stays the same.
    return name_guid(k_builder_namespace, u"revision-code:" + title + u"\n" + product_information[5]);
}

Project read_project(std::string_view text, const std::string& file, std::vector<Diagnostic>& errors) {
    // A control character (a NUL, say) cannot stand in a value: it would not survive being
    // written out again, and no author types one.
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // CR is allowed only directly before LF; a lone CR is reported like any other control
        // character.
        bool line_end = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (c == '\n') ++line;
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && !line_end) {
            // Only the first such character is reported, and an empty Project is returned without
            // reading any key.
            errors.push_back({file, line, "a control character (code " + std::to_string(int(c)) + ") in the project file"});
            return Project{};
        }
    }
    ProjectReader reader(file);
    Project project = reader.read(text);
    errors.insert(errors.end(), reader.errors().begin(), reader.errors().end());
    return project;
}

// The throwing form: any diagnostic becomes one ProjectError carrying all of them.
Project read_project(std::string_view text, const std::string& file) {
    std::vector<Diagnostic> errors;
    Project project = read_project(text, file, errors);
    if (!errors.empty()) throw ProjectError(errors);
    return project;
}

std::string write_project(const Project& p) {
    std::string text = "# Korvane setup project\n";
    // Empty values are written too ("key = "), and they read back as empty.
    auto put = [&](std::string_view key, const std::u16string& value) {
        text += std::string(key) + " = " + to_utf8(value) + "\n";
    };
    put("title", p.title);
    put("base-name", p.base_name);
    for (size_t i = 0; i < k_information_keys.size(); ++i) put(k_information_keys[i], p.product_information[i]);
    put("product-code", p.product_code);
    put("revision-code", p.revision_code);
    put("build-kind", to_text(p.build_kind));
    put("default-language", p.default_language);
    put("offer-language", p.offer_language);
    put("code-page", to_text(p.code_page));
    if (!p.compiler_variables.empty()) text += "\n# Compiler variables (#NAME# in the script)\n";
    // Steps through name/value pairs; `i + 1 < size` skips a trailing name that has no value.
    for (size_t i = 0; i + 1 < p.compiler_variables.size(); i += 2)
        text += "define " + to_utf8(p.compiler_variables[i]) + " = " + to_utf8(p.compiler_variables[i + 1]) + "\n";
    if (!p.plugin_statements.empty()) text += "\n";
    for (const auto& name : p.plugin_statements) put("plugin", name);
    // sign_command is already UTF-8, so it is written without conversion.
    if (!p.sign_command.empty()) text += "sign-command = " + p.sign_command + "\n";
    const Project::Identity& id = p.identity;
    if (id.is_set()) text += "\n# The setup's icon and version information\n";
    // Identity keys are written only when set, so an unset one reads back as its empty default.
    if (!id.icon.empty()) text += "icon = " + id.icon + "\n";
    for (const auto& [key, value] : {std::pair{"file-version", &id.file_version}, {"file-description", &id.file_description},
                                     {"copyright", &id.copyright}, {"product-name", &id.product_name}, {"company", &id.company}})
        if (!value->empty()) put(key, *value);
    // forms and translations are always written, holding their defaults when unchanged.
    text += "\nforms = " + p.forms_folder + "\ntranslations = " + p.translations_folder + "\n";
    for (const auto& file : p.support_files) text += "support = " + file + "\n";
    text += "\n";
    // Sources come last, in list order, since assign appends them in the order they are read.
    for (const auto& file : p.sources) text += "source = " + file + "\n";
    return text;
}

}  // namespace kv::builder
