/*
 * Implements "kvbuild build". It parses the arguments, chooses an engine folder and loads the
 * project file and its sources. It then gathers every diagnostic before writing anything: project
 * values, the icon, script assembly, forms and their rules, translations, support files, dialogs,
 * compile rules, values and install files. Any error, or any warning under --strict, stops the
 * build with ProjectError. Otherwise it appends the payload to the engine image and writes the
 * resource archive (planned by ResourcePlan), the archive library with language strings, an
 * optional setup.bmp, the data folder and the manifest. It signs the images last.
 */
#include "builder/build_command.h"

#include "archive/archive_error.h"
#include "archive/writer_operations.h"
#include "base/text.h"
#include "builder/command_headers.h"
#include "builder/diagnostics.h"
#include "builder/engine_folder.h"
#include "builder/file_io.h"
#include "builder/install_files.h"
#include "builder/output_folder.h"
#include "builder/run_program.h"
#include "builder/script_checks.h"
#include "builder/setup_identity.h"
#include "builder/translations.h"
#include "engine/language/language_strings.h"
#include "engine/language/translation_tables.h"
#include "forms/binary_reader.h"
#include "forms/binary_writer.h"
#include "forms/legacy_text.h"
#include "forms/text_reader.h"
#include "script/catalogue.h"
#include "script/payload.h"
#include "wizard/rules.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>

namespace kv::builder {

namespace fs = std::filesystem;

namespace {

// Copies the bytes one for one, with no decoding.
std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Compared ignoring case, so "MAIN.DFM" counts as a form.
bool has_extension(const fs::path& path, std::u16string_view extension) {
    return equals_ignore_case(path.extension().u16string(), extension);
}

// A form error names its line and column; the diagnostic carries the line for the author.
Diagnostic form_diagnostic(const std::string& file, const std::string& message) {
    // "form text line L, column C: reason"
    auto number_at = [&](size_t& at) {
        size_t start = at;
        while (at < message.size() && message[at] >= '0' && message[at] <= '9') ++at;
        // Gives -1 when there are no digits or 9 or more, which keeps std::stoi within int range.
        // `at` is left just past the digits.
        return at > start && at - start < 9 ? std::stoi(message.substr(start, at - start)) : -1;
    };
    const std::string_view line_prefix = "form text line ", column_prefix = ", column ";
    if (message.starts_with(line_prefix)) {
        size_t at = line_prefix.size();
        int line = number_at(at);
        if (line >= 0 && message.compare(at, column_prefix.size(), column_prefix) == 0) {
            at += column_prefix.size();
            size_t column_start = at;
            if (number_at(at) >= 0 && message.compare(at, 2, ": ") == 0)
                return {file, line, "column " + message.substr(column_start, at - column_start) + ": " + message.substr(at + 2)};
        }
    }
    return {file, 0, message};
}

// One entry of the resource archive: where its bytes come from, or the bytes themselves.
struct ResourceEntry {
    std::u16string name;
    fs::path source;             // a file or folder of the project
    std::vector<uint8_t> bytes;  // used when source is empty
};

// Builds the resource archive's entry list. add_translation_tables uses the dialog texts collected
// by add_forms and the tables read by add_translations, so it must run after both. Every entry
// passes through claim, so the first entry under a lower-cased name wins and each later one is
// reported.
class ResourcePlan {
public:
    // Errors and warnings both go to `found`.
    ResourcePlan(const LoadedProject& loaded, std::vector<Diagnostic>& found) : m_loaded(loaded), m_errors(found) {}

    void add_forms() {
        fs::path folder = m_loaded.folder / utf8_path(m_loaded.project.forms_folder);
        if (!fs::is_directory(folder)) return;
        std::map<std::u16string, fs::path> rules;  // by lower-cased form name
        // Files are visited in sorted order. Rules files are only collected here and handled after
        // the loop, so each can find its form whatever the sort order.
        for (const fs::path& file : sorted_files(folder)) {
            std::string shown = m_loaded.project.forms_folder + "/" + path_text(file.filename());
            if (has_extension(file, u".dfm")) {
                add_form(file, shown);
            } else if (has_extension(file, u".rules")) {
                // Keyed by the lower-cased stem, so "Main.rules" pairs with "main.dfm".
                rules.emplace(lower(file.stem().u16string()), file);
            } else {
                add(file.filename().u16string(), file, shown);
            }
        }
        for (const auto& [name, file] : rules) {
            auto form = m_forms.find(name);
            if (form == m_forms.end()) {
                m_errors.push_back({m_loaded.project.forms_folder + "/" + path_text(file.filename()), 0,
                                    "rules file without a form of the same name"});
                continue;
            }
            check_rules(file, m_loaded.project.forms_folder + "/" + path_text(file.filename()));
            // Stored under the form's name as it was written, plus ".dfm.qorf".
            add(form->second + u".dfm.qorf", file, path_text(file));
        }
        // The engine refuses to load a dialog without its rules file, so every form gets one.
        for (const auto& [name, written] : m_forms)
            if (!rules.contains(name)) add_bytes(written + u".dfm.qorf", {});
    }

    // ".lang" files are read for the tables; any other file (a table written by hand, shared
    // engine strings) is stored as it is.
    void add_translations() {
        fs::path folder = m_loaded.folder / utf8_path(m_loaded.project.translations_folder);
        if (!fs::is_directory(folder)) return;
        for (const fs::path& file : sorted_files(folder)) {
            std::string shown = m_loaded.project.translations_folder + "/" + path_text(file.filename());
            if (has_extension(file, u".lang"))
                m_translations.push_back(read_translation_file(as_text(read_file(file)), file.stem().u16string(), shown, m_errors));
            else
                add(file.filename().u16string(), file, shown);
        }
    }

    // The translation tables of the script and the forms, when the project has translations.
    void add_translation_tables(const script::Payload& payload) {
        // With no ".lang" file the project has no translations, and no tables are made.
        if (m_translations.empty()) return;
        const Project& p = m_loaded.project;
        if (p.title.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos) {
            m_errors.push_back({std::string(k_project_file_name), p.line_of("title"),
                                "the title names the translation key file and cannot hold \\ / : * ? \" < > |"});
            return;
        }
        for (TableFile& table : translation_tables(payload, m_dialog_texts, m_translations, p.default_language))
            add_bytes(table.name, std::vector<uint8_t>(table.text.begin(), table.text.end()));
    }

    void add_support_files() {
        const Project& p = m_loaded.project;
        // Stored by file name alone, so two support files with the same name in different folders
        // clash in claim.
        for (const std::string& relative : p.support_files) {
            fs::path file = m_loaded.folder / utf8_path(relative);
            if (!fs::exists(file)) {
                m_errors.push_back({std::string(k_project_file_name), p.line_of("support " + relative),
                                    "support file '" + relative + "' does not exist"});
                continue;
            }
            add(file.filename().u16string(), file, relative);
        }
    }

    // Lower-cased dialog names that have a form, including those whose form file is faulty
    // (already reported: a missing form would only repeat it).
    std::set<std::u16string> dialogs() const {
        std::set<std::u16string> names = m_faulty_forms;
        for (const auto& [name, written] : m_forms) names.insert(name);
        return names;
    }

    const std::vector<ResourceEntry>& entries() const { return m_entries; }

private:
    // Takes only regular files, so subfolders are skipped. Sorting keeps the order of entries and
    // diagnostics the same from build to build.
    static std::vector<fs::path> sorted_files(const fs::path& folder) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // A binary form is checked by reading it and kept byte for byte. A text form is read, possibly
    // from the legacy code page with a warning, and rewritten as binary. A faulty form returns
    // before it reaches m_forms or the archive and is only recorded in m_faulty_forms.
    void add_form(const fs::path& file, const std::string& shown) {
        std::vector<uint8_t> bytes = read_file(file);
        std::u16string name = file.stem().u16string();
        auto faulty = [&](Diagnostic d) {
            m_faulty_forms.insert(lower(name));
            m_errors.push_back(std::move(d));
        };
        if (forms::is_binary_form(bytes)) {
            auto checked = forms::read_binary_form(bytes);
            if (!checked) return faulty({shown, 0, checked.error()});
            add_dialog_texts(*checked, name);
        } else {
            std::string text = as_text(bytes);
            if (auto legacy = forms::from_legacy_code_page(text)) {
                // The warning points at the first line that was not UTF-8; the text continues as
                // converted.
                m_errors.push_back({shown, static_cast<int>(legacy->first_line), "not UTF-8: read as Windows-1252", Severity::Warning});
                text = std::move(legacy->utf8);
            }
            auto form = forms::read_text_form(text);
            if (!form) return faulty(form_diagnostic(shown, form.error()));
            auto binary = forms::write_binary_form(*form);
            if (!binary) return faulty({shown, 0, binary.error()});
            bytes = std::move(binary).value();
            add_dialog_texts(*form, name);
        }
        m_forms.emplace(lower(name), name);
        add_bytes(name + u".dfm", std::move(bytes));
    }

    // A line that starts like a rule but is not one would be passed over by the engine: the
    // author hears of it now.
    void check_rules(const fs::path& file, const std::string& shown) {
        std::vector<uint8_t> bytes = read_file(file);
        wizard::ParsedRules parsed = wizard::parse_rules(language::text_file_lines(bytes));
        for (size_t line : parsed.rejected)
            m_errors.push_back({shown, static_cast<int>(line), "not a rule: expected IF (Control.Property = value)  THEN  Control.Property := value;"});
    }

    void add_dialog_texts(const forms::Component& form, const std::u16string& name) {
        for (DialogText& text : dialog_texts(form, name + u".dfm")) m_dialog_texts.push_back(std::move(text));
    }

    // The first claimant of a lower-cased name keeps it. For example, "Logo.bmp" from the forms
    // folder and then "logo.bmp" from the translations folder reports the second and leaves it
    // out.
    bool claim(const std::u16string& name, const std::string& shown) {
        auto [found, fresh] = m_claimed.emplace(lower(name), shown);
        if (!fresh)
            m_errors.push_back({shown, 0, "'" + to_utf8(name) + "' would also be stored from " + found->second +
                                              " in the resource archive"});
        return fresh;
    }

    void add(std::u16string name, const fs::path& source, const std::string& shown) {
        if (claim(name, shown)) m_entries.push_back({std::move(name), source, {}});
    }

    void add_bytes(std::u16string name, std::vector<uint8_t> bytes) {
        // A generated entry has no file, so its own name is shown as where it came from.
        if (claim(name, to_utf8(name))) m_entries.push_back({std::move(name), {}, std::move(bytes)});
    }

    const LoadedProject& m_loaded;
    std::vector<Diagnostic>& m_errors;
    std::vector<ResourceEntry> m_entries;
    std::map<std::u16string, std::u16string> m_forms;  // lower-cased name -> name as written
    std::set<std::u16string> m_faulty_forms;           // lower-cased names of forms that could not be read
    std::map<std::u16string, std::string> m_claimed;   // lower-cased archive name -> where from
    std::vector<TranslationFile> m_translations;
    std::vector<DialogText> m_dialog_texts;
};

// Project values that the payload carries as they are but that would not mean what they say.
void check_project_values(const Project& project, std::vector<Diagnostic>& errors) {
    const std::u16string& offer = project.offer_language;
    // Compared with case: "true" is rejected.
    if (offer != u"TRUE" && offer != u"FALSE")
        errors.push_back({std::string(k_project_file_name), project.line_of("offer-language"),
                          "offer-language is '" + to_utf8(offer) + "'; allowed: TRUE (offers the language dialog) or FALSE"});
}

void check_icon(const LoadedProject& loaded, std::vector<Diagnostic>& errors) {
    const std::string& icon = loaded.project.identity.icon;
    if (!icon.empty() && !fs::is_regular_file(loaded.folder / utf8_path(icon)))
        errors.push_back({std::string(k_project_file_name), loaded.project.line_of("icon"), "icon file '" + icon + "' does not exist"});
}

// Checks every statement of the Dialog flow that is not commented out. Its first parameter names
// the dialog, which is looked up lower-cased among the forms, including the faulty ones.
void check_dialogs(const AssembledScript& script, const std::set<std::u16string>& dialogs, const Project& project,
                   std::vector<Diagnostic>& errors) {
    const script::Payload& p = script.payload;
    script::ParameterSource parameters(p.parameters);
    std::vector<script::Flow> flows = script::statement_flows(p.names);
    for (size_t i = 0; i < p.names.size(); ++i) {
        if (flows[i] != script::Flow::Dialog || p.marks[i] == u"C") continue;
        std::u16string dialog = parameters.get_or_empty(p.identifiers[i], 1);
        if (dialogs.contains(lower(dialog))) continue;
        errors.push_back({script.origins[i].file, script.origins[i].line + 1,
                          "dialog '" + to_utf8(dialog) + "' has no form (expected " + project.forms_folder + "/" +
                              to_utf8(dialog) + ".dfm)"});
    }
}

// Removes the staging folder however the build ends.
class StagingFolder {
public:
    // Starts from an empty folder.
    explicit StagingFolder(fs::path path) : m_path(std::move(path)) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~StagingFolder() {
        std::error_code ignored;
        // Uses the error_code overload, so a failed removal is ignored rather than thrown from the
        // destructor.
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// An entry given as bytes is first written to staging/<index>. collect_input then takes each
// source under its archive name and may turn a folder into several items.
void write_resource_archive(const fs::path& archive, const std::vector<ResourceEntry>& entries, const fs::path& staging) {
    std::vector<archive::InputItem> items;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ResourceEntry& e = entries[i];
        fs::path source = e.source;
        if (source.empty()) {
            source = staging / std::to_string(i);
            write_file(source, as_text(e.bytes));
        }
        for (archive::InputItem& item : archive::collect_input(source.u16string(), e.name)) items.push_back(std::move(item));
    }
    // Without file times an unchanged project gives an identical archive.
    for (archive::InputItem& item : items) item.mtime.reset();
    // Sorting by name fixes the archive order whatever the order the entries were planned in.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    archive::create_archive(archive.u16string(), items, archive::WriteOptions{});
}

// A program image cut where its last section ends: whatever followed (a payload, language
// strings of an earlier build, linker leftovers) is dropped.
std::vector<uint8_t> program_image(const fs::path& file, const char* what) {
    std::vector<uint8_t> image = read_file(file);
    try {
        // Any PayloadError is rethrown naming the file and `what`.
        image.resize(script::payload_offset(image));
    } catch (const script::PayloadError& e) {
        throw std::runtime_error(std::string(what) + " '" + path_text(file) + "' is not a usable program image: " + e.what());
    }
    return image;
}

VersionFields version_fields(const Project& p) {
    const Project::Identity& id = p.identity;
    const std::u16string& version = p.product_information[5];
    VersionFields f;
    f.version = !id.file_version.empty() ? id.file_version : version.empty() ? u"0.0.0.0" : version;
    f.numbers = parse_version_numbers(f.version).value_or(std::array<uint16_t, 4>{});
    f.product_name = !id.product_name.empty() ? id.product_name : p.title;
    f.company = !id.company.empty() ? id.company : p.product_information[0];
    f.description = !id.file_description.empty() ? id.file_description : p.title.empty() ? u"Setup" : p.title + u" Setup";
    f.copyright = id.copyright;
    f.original_file_name = p.base_name + u".exe";
    return f;
}

// Writes the project's icon and version information over the engine's, when it names any.
void give_identity(std::vector<uint8_t>& image, const LoadedProject& loaded, const fs::path& engine_file) {
    const Project& p = loaded.project;
    // An identity with nothing set leaves the engine's own icon and version untouched.
    if (!p.identity.is_set()) return;
    std::string shown(k_project_file_name);
    try {
        Resources resources = image_resources(image);
        if (!p.identity.icon.empty()) {
            // Any std::exception from reading or placing the icon becomes a ProjectError at the
            // project's icon line, before the outer handler, which catches only ImageError, can
            // see it.
            try {
                replace_icon(resources, read_file(loaded.folder / utf8_path(p.identity.icon)));
            } catch (const std::exception& e) {
                throw ProjectError(shown, p.line_of("icon"), "icon '" + p.identity.icon + "': " + e.what());
            }
        }
        replace_version(resources, version_resource(version_fields(p)));
        image = replace_image_resources(image, resources);
    } catch (const ImageError& e) {
        throw std::runtime_error("engine '" + path_text(engine_file) + "' cannot take the setup's icon and version information: " +
                                 e.what());
    }
}

// The archive library carries the engine's language strings after its image.
std::string library_with_strings(const fs::path& file) {
    std::vector<uint8_t> image = program_image(file, "archive library");
    std::string library(image.begin(), image.end());
    return library + language::write_language_strings_file(language::EngineStrings(), language::shipped_translations());
}

// Runs the project's sign command on one image, {file} standing for its path.
void sign(const std::string& command, const fs::path& image) {
    std::vector<std::string> arguments = split_command(command);
    std::string path = path_text(image);
    // Searching resumes after the inserted path, so a path that itself contains "{file}" is not
    // expanded again.
    for (std::string& argument : arguments)
        for (size_t at = argument.find("{file}"); at != std::string::npos; at = argument.find("{file}", at + path.size()))
            argument.replace(at, 6, path);
    // Checked after splitting, so a command of blanks alone is refused.
    if (arguments.empty()) throw std::runtime_error("sign-command is empty");
    int status = run_program(arguments);
    if (status != 0)
        throw std::runtime_error("sign-command failed on '" + path_text(image) + "' with exit status " + std::to_string(status));
}

// The data folder holds exactly what this build carries: the project's own data folder, the
// files of the "Install Files" statements, and the marker by which the engine recognises
// its installation source (a file named like the product code).
void write_data_folder(const LoadedProject& loaded, const FilePlan& files, const fs::path& data) {
    // Removes the old folder first so files from an earlier build do not stay. With no own data
    // and no carried files, no folder is left at all.
    fs::remove_all(data);
    bool has_own = fs::is_directory(loaded.folder / "data");
    if (!has_own && files.files.empty()) return;
    if (has_own) fs::copy(loaded.folder / "data", data, fs::copy_options::recursive);
    copy_carried_files(files, data);
    write_file(data / loaded.project.effective_product_code(), "");
}

}  // namespace

// `where` may be the project file or its folder. A bare file name has an empty parent, which
// becomes ".". A missing project file throws, while a missing source is only reported.
LoadedProject load_project(const fs::path& where, std::vector<Diagnostic>& errors) {
    LoadedProject loaded;
    bool is_file = fs::is_regular_file(where);
    loaded.folder = is_file ? where.parent_path() : where;
    if (loaded.folder.empty()) loaded.folder = ".";
    fs::path file = is_file ? where : where / utf8_path(k_project_file_name);
    if (!fs::exists(file)) throw std::runtime_error("no project file '" + path_text(file) + "'");
    std::string shown = path_text(file.filename());
    loaded.project = read_project(as_text(read_file(file)), shown, errors);
    for (const std::string& source : loaded.project.sources) {
        fs::path path = loaded.folder / utf8_path(source);
        if (!fs::is_regular_file(path)) {
            errors.push_back({shown, loaded.project.line_of("source " + source), "source file '" + source + "' does not exist"});
            continue;
        }
        loaded.sources.push_back({source, as_text(read_file(path))});
    }
    return loaded;
}

LoadedProject load_project(const fs::path& where) {
    std::vector<Diagnostic> errors;
    LoadedProject loaded = load_project(where, errors);
    if (!errors.empty()) throw ProjectError(errors);
    return loaded;
}

// Gathers all diagnostics before the first write, so a faulty project leaves the output folder
// untouched.
BuildResult build_setup(const BuildOptions& options) {
    std::vector<Diagnostic> found;
    LoadedProject loaded = load_project(options.project, found);
    const Project& project = loaded.project;
    check_project_values(project, found);
    check_icon(loaded, found);
    AssembledScript script = assemble(project, loaded.sources, found);

    ResourcePlan resources(loaded, found);
    resources.add_forms();
    resources.add_translations();
    resources.add_support_files();
    resources.add_translation_tables(script.payload);
    check_dialogs(script, resources.dialogs(), project, found);
    check_compile_rules(script, found);
    check_values(script, found);
    assign_command_headers(script.payload);
    FilePlan files = plan_install_files(script, loaded.folder, found);
    warn_not_carried_out(script, found);
    warn_engine_not_chosen(script, found);
    // Under --strict every warning counts as an error.
    if (options.strict)
        for (Diagnostic& d : found) d.severity = Severity::Error;
    if (has_errors(found)) throw ProjectError(found);

    std::string payload;
    try {
        payload = script::write_payload(script.payload);
    } catch (const script::PayloadError& e) {
        throw ProjectError(std::string(k_project_file_name), 0, e.what());
    }

    // The engine files are read from <engine-dir>/<arch>, for example "engines/x64/korvane.exe".
    fs::path engine = options.engine_dir / utf8_path(options.arch);
    std::vector<uint8_t> setup = program_image(engine / "korvane.exe", "engine");
    give_identity(setup, loaded, engine / "korvane.exe");
    // Appended after the image, which program_image has already cut free of any earlier payload.
    setup.insert(setup.end(), payload.begin(), payload.end());
    std::string library = library_with_strings(engine / "qor.lib");

    // Copying data\ into itself would fail half-way, after the setup was written.
    if (fs::weakly_canonical(fs::absolute(options.output)) == fs::weakly_canonical(fs::absolute(loaded.folder)))
        throw std::runtime_error("the output folder must not be the project folder");
    OutputFolder output(options.output);
    output.prepare();
    std::u16string base = project.base_name;
    // Keeps the diagnostics found; none of them is an error once the check above has passed.
    BuildResult result{options.output / (base + u".exe"), script.payload.statement_count(), std::move(found)};
    write_file(result.setup, as_text(setup));
    output.wrote(result.setup);
    {
        // The block ends before the archive is recorded, so the staging folder is already gone
        // when the manifest is written.
        StagingFolder staging(options.output / (base + u".res.parts"));
        write_resource_archive(options.output / (base + u".res"), resources.entries(), staging.path());
    }
    output.wrote(options.output / (base + u".res"));
    write_file(options.output / "qor.lib", library);
    output.wrote(options.output / "qor.lib");
    if (fs::is_regular_file(loaded.folder / "setup.bmp")) {
        fs::copy_file(loaded.folder / "setup.bmp", options.output / "setup.bmp", fs::copy_options::overwrite_existing);
        output.wrote(options.output / "setup.bmp");
    }
    write_data_folder(loaded, files, options.output / "data");
    if (fs::is_directory(options.output / "data")) output.wrote(options.output / "data");
    output.write_manifest();
    // Signed last: each tool appends its signature behind the payload, where the engine, which
    // reads the payload up to its last block, does not look.
    if (!project.sign_command.empty()) {
        sign(project.sign_command, result.setup);
        sign(project.sign_command, options.output / "qor.lib");
    }
    return result;
}

namespace {

int build_usage(std::ostream& err, const std::string& problem) {
    err << "kvbuild build: " << problem << "\n"
        << "usage: kvbuild build PROJECT -o OUTDIR [--arch x64|x86] [--engine-dir DIR] [--strict]\n";
    // Exit status 2 covers usage faults as well as failures outside the project.
    return 2;
}

// Each diagnostic with its file shown as the author named the project.
void print_diagnostics(const fs::path& shown_folder, const std::vector<Diagnostic>& all, std::ostream& err) {
    for (const Diagnostic& d : all) {
        Diagnostic located = d;
        // Each diagnostic's file is relative to the project folder and is printed joined to that
        // folder as the author named it.
        located.file = path_text(shown_folder / utf8_path(d.file));
        err << located.text() << "\n";
    }
}

}  // namespace

// Returns 0 when built, 1 for project diagnostics, and 2 for usage or any other failure. The
// engine folder comes from --engine-dir, else a non-empty KV_ENGINE_DIR, else a folder beside the
// program that has the chosen architecture.
int run_build_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::string& program) {
    BuildOptions options;
    bool have_project = false, have_output = false, have_engine = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takes_value = a == "-o" || a == "--arch" || a == "--engine-dir";
        // An option that needs a value, such as "-o", given as the last argument is a usage fault.
        if (takes_value && i + 1 >= args.size()) return build_usage(err, a + " needs a value");
        if (a == "-o") {
            options.output = utf8_path(args[++i]), have_output = true;
        } else if (a == "--arch") {
            options.arch = args[++i];
            if (options.arch != "x64" && options.arch != "x86") return build_usage(err, "--arch is x64 or x86");
        } else if (a == "--engine-dir") {
            options.engine_dir = utf8_path(args[++i]), have_engine = true;
        } else if (a == "--strict") {
            options.strict = true;
        } else if (a.starts_with("-") || have_project) {
            return build_usage(err, "unexpected argument '" + a + "'");
        } else {
            options.project = utf8_path(a), have_project = true;
        }
    }
    if (!have_project) return build_usage(err, "no project named");
    if (!have_output) return build_usage(err, "no output folder (-o OUTDIR)");
    if (!have_engine) {
        const char* from_environment = std::getenv("KV_ENGINE_DIR");
        if (from_environment && *from_environment) {
            options.engine_dir = utf8_path(from_environment);
        } else {
            auto beside = engine_folders_beside(program_file(program));
            auto found = find_engine_folder(beside, options.arch);
            if (!found) {
                std::string places;
                for (const fs::path& folder : beside) places += (places.empty() ? "" : ", ") + path_text(folder);
                return build_usage(err, "no " + options.arch + " engine beside kvbuild (looked in " + places +
                                            "); pass --engine-dir DIR or set KV_ENGINE_DIR");
            }
            options.engine_dir = *found;
        }
    }
    // Diagnostics are shown relative to the folder holding the project, whether a file or a folder
    // was named.
    fs::path shown_folder = fs::is_regular_file(options.project) ? options.project.parent_path() : options.project;
    try {
        BuildResult result = build_setup(options);
        print_diagnostics(shown_folder, result.warnings, err);
        out << "kvbuild: built " << path_text(result.setup) << " (" << result.statements << " statements)\n";
        return 0;
    } catch (const ProjectError& e) {
        print_diagnostics(shown_folder, e.diagnostics(), err);
        return 1;
    } catch (const std::exception& e) {
        err << "kvbuild build: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace kv::builder
