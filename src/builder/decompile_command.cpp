#include "builder/decompile_command.h"

#include "archive/operations.h"
#include "archive/wildcard.h"
#include "base/numbers.h"
#include "base/text.h"
#include "builder/assemble.h"
#include "builder/command_headers.h"
#include "builder/file_io.h"
#include "builder/install_files.h"
#include "builder/translations.h"
#include "engine/language/translation_tables.h"
#include "forms/binary_reader.h"
#include "forms/text_reader.h"
#include "forms/text_writer.h"
#include "script/catalogue.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace kv::builder {

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view k_install_files = u"Install Files";
constexpr std::u16string_view k_group_opener = u"NEWHEADER";

// A statement carries files when it is Install Files and not marked "C"; refuse_unsupported and
// recover_install_files both use this same test.
bool carries_files(const script::Payload& p, size_t index) {
    return p.names[index] == k_install_files && p.marks[index] != u"C";
}

// Collects every unsupported part into one message, so a single run names them all, then throws
// invalid_argument, which the command reports with exit status 1.
void refuse_unsupported(const script::Payload& p) {
    std::string lists;
    auto check = [&](bool present, const char* what) {
        if (present) lists += std::string(lists.empty() ? "" : ", ") + what;
    };
    check(!p.media_passwords.empty(), "media passwords");
    check(!p.component_sizes.empty(), "component sizes");
    check(!p.media_file_map.empty(), "a media file map");
    // The build gives a media folder to the statements that carry files, and to no other.
    bool foreign_media = false;
    // The loop is bounded by both list sizes, so statements past the end of a shorter list are
    // simply not compared.
    for (size_t i = 0; i < p.media_folders.size() && i < p.names.size(); ++i)
        foreign_media |= !p.media_folders[i].empty() && !carries_files(p, i);
    check(foreign_media, "media folders of statements other than Install Files");
    if (!lists.empty()) throw std::invalid_argument("the payload holds " + lists + ", which the source format cannot carry yet");
}

std::string statement_place(const script::Payload& p, size_t index) {
    return "the Install Files statement at " + to_utf8(p.source_positions[index]);
}

// The payload's file blocks by command header: pairs of data path and target subfolder.
std::map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>> file_blocks(const script::Payload& p) {
    std::map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>> blocks;
    // Lines come in pairs. A pair whose second line is NEWHEADER opens the block named by its
    // first line, and later pairs (data path, subfolder) belong to the block most recently opened.
    if (p.header_files.size() % 2 != 0) throw std::invalid_argument("the header file list has an odd number of lines");
    std::vector<std::pair<std::u16string, std::u16string>>* open = nullptr;
    for (size_t i = 0; i < p.header_files.size(); i += 2) {
        const std::u16string &first = p.header_files[i], &second = p.header_files[i + 1];
        // Indexing with [] means an opener that repeats a block name returns to that block and
        // appends to it.
        if (second == k_group_opener) open = &blocks[first];
        else if (!open) throw std::invalid_argument("the header file list names a file before its first block");
        else open->emplace_back(first, second);
    }
    return blocks;
}

// The source line as the build reads it: slashes, no trailing one, "." and ".." folded.
// Nothing when it leaves the project folder.
std::optional<fs::path> project_source(const std::u16string& written) {
    std::u16string slashed = written;
    std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
    while (slashed.size() > 1 && slashed.back() == u'/') slashed.pop_back();
    fs::path path = fs::path(slashed).lexically_normal();
    // A ':' as the second character marks a drive path such as "C:/x", which lexically_normal may
    // not report as rooted but which still leaves the project.
    bool drive = slashed.size() >= 2 && slashed[1] == u':';
    if (slashed.empty() || path.has_root_directory() || drive || path.empty()) return std::nullopt;
    // After normalising, only leading ".." parts can remain, and any one of them climbs out of the
    // project folder.
    for (const fs::path& part : path)
        if (part == "..") return std::nullopt;
    return path;
}

// Each statement's parameter lines: from its identifier line (the last one, as the engine
// finds it) up to the next statement's identifier line.
std::vector<script::Lines> parameter_blocks(const script::Payload& p) {
    // Later duplicates overwrite earlier ones, so the map keeps the last position of each line,
    // and matching ignores case.
    std::unordered_map<std::u16string, size_t> last;  // lower-cased line -> position
    for (size_t i = 0; i < p.parameters.size(); ++i) last[lower(p.parameters[i])] = i;
    // A statement whose identifier is not among the parameter lines gets no start and keeps an
    // empty block.
    std::vector<std::optional<size_t>> start(p.names.size());
    std::set<size_t> starts;
    for (size_t i = 0; i < p.names.size(); ++i) {
        auto found = last.find(lower(p.identifiers[i]));
        if (found == last.end()) continue;
        start[i] = found->second;
        starts.insert(found->second);
    }
    std::vector<script::Lines> blocks(p.names.size());
    for (size_t i = 0; i < p.names.size(); ++i) {
        if (!start[i]) continue;
        auto next = starts.upper_bound(*start[i]);
        size_t end = next == starts.end() ? p.parameters.size() : *next;
        blocks[i].assign(p.parameters.begin() + *start[i] + 1, p.parameters.begin() + end);
    }
    return blocks;
}

// Indentation follows the blocks, as an author would lay them out.
std::vector<int> block_depths(const script::Payload& p) {
    std::vector<int> depths;
    std::vector<script::Flow> flows = script::statement_flows(p.names);
    int depth = 0;
    for (size_t i = 0; i < p.names.size(); ++i) {
        script::Flow flow = flows[i];
        // A statement marked "C" neither opens nor closes a block, so it takes the current depth
        // unchanged.
        bool active = p.marks[i] != u"C";
        bool middle = active && (flow == script::Flow::Else || flow == script::Flow::ElseIf);
        // Closing comes before the depth is recorded, so a closing statement sits at its opener's
        // depth; max(0, …) keeps an unbalanced closer from going below zero.
        if (active && script::closes_block(flow)) depth = std::max(0, depth - 1);
        // Else and ElseIf are written one level out from the current depth, clamped at zero.
        depths.push_back(middle ? std::max(0, depth - 1) : depth);
        if (active && script::opens_block(flow)) ++depth;
    }
    return depths;
}

struct Position {
    std::u16string file;
    std::optional<int> line;
};

Position split_position(const std::u16string& position) {
    size_t star = position.rfind(u'*');
    if (star == std::u16string::npos) return {position, std::nullopt};
    auto line = parse_int32(std::u16string_view(position).substr(star + 1));
    // The line counts only when it is non-negative and derived_position writes exactly the text
    // after the star. Any other line text leaves the line empty, and the statement then keeps its
    // full recorded position.
    bool plain = line && *line >= 0 && derived_position("", *line) == position.substr(star);
    return {position.substr(0, star), plain ? line : std::nullopt};
}

// The recorded file as a project path, when it can be one.
std::optional<std::string> usable_file(const std::u16string& recorded) {
    std::string path = to_utf8(recorded);
    std::replace(path.begin(), path.end(), '\\', '/');
    // Rooted paths and names holding characters that Windows forbids in file names are refused;
    // ':' also rules out drive paths.
    if (path.empty() || path.front() == '/' || path.find_first_of(":*?\"<>|") != std::string::npos) return std::nullopt;
    // The loop runs up to start == size, so a trailing slash yields an empty last part and is
    // refused, as are empty parts from "//".
    for (size_t start = 0; start <= path.size();) {
        size_t end = std::min(path.find('/', start), path.size());
        std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        start = end + 1;
    }
    // A file is kept only if the build would record a position for it in the same text; otherwise
    // the regenerated source would give different positions.
    if (to_utf8(derived_position(path, 0)) != to_utf8(recorded) + "*0") return std::nullopt;
    return path;
}

}  // namespace

// Maps each file-carrying statement's data entries back to project paths, using the file block of
// its command header and its source parameter. It throws invalid_argument for any case a rebuild
// could not reproduce.
std::vector<RecoveredFile> recover_install_files(const script::Payload& p) {
    auto blocks = file_blocks(p);
    script::ParameterSource parameters(p.parameters);
    const script::StatementInfo* info = script::find_statement(k_install_files);
    // source_slot is the 1-based index of the slot named "source", and stays 0 when Install Files
    // has no such slot.
    int source_slot = 0;
    for (size_t k = 0; k < info->slots.size(); ++k)
        if (info->slots[k].name == u"source") source_slot = int(k) + 1;
    std::vector<RecoveredFile> files;
    std::set<std::u16string> owned;
    for (size_t i = 0; i < p.names.size(); ++i) {
        if (!carries_files(p, i)) continue;
        std::u16string header = command_header_of(p, i);
        auto block = blocks.find(header);
        if (header.empty() || block == blocks.end())
            throw std::invalid_argument(statement_place(p, i) + " has no file block");
        owned.insert(header);
        std::u16string written = parameters.get_or_empty(p.identifiers[i], source_slot);
        std::optional<fs::path> source = project_source(written);
        if (!source)
            throw std::invalid_argument(statement_place(p, i) + " takes its files from '" + to_utf8(written) +
                                        "', outside the project; only a rewritten source line could carry them");
        // The build took a folder's whole tree, the matches of a mask, or one file.
        bool mask = archive::has_wildcard(source->filename().u16string());
        // A lone file is recognised when the block has one entry with no subfolder whose data path
        // is the header folder plus the source's file name.
        bool single = block->second.size() == 1 && block->second[0].second.empty() &&
                      block->second[0].first == header + u"\\" + source->filename().u16string();
        for (const auto& [data_path, subfolder] : block->second) {
            if (!data_path.starts_with(header + u"\\"))
                throw std::invalid_argument(statement_place(p, i) + " lists '" + to_utf8(data_path) + "' outside its block");
            std::u16string relative = data_path.substr(header.size() + 1);
            std::replace(relative.begin(), relative.end(), u'\\', u'/');
            fs::path place = mask ? source->parent_path() / relative : single ? *source : *source / relative;
            files.push_back({data_path, path_text(place)});
        }
    }
    // The build writes a block for each statement that carries files, and no other.
    for (const auto& [header, entries] : blocks)
        if (!owned.contains(header))
            throw std::invalid_argument("the header file list holds a block ('" + to_utf8(header) +
                                        "') that no Install Files statement owns");
    return files;
}

// Runs refuse_unsupported first, so nothing is built from a payload the source format cannot
// carry.
DecompiledScript decompile_payload(const script::Payload& p, const std::u16string& base_name) {
    refuse_unsupported(p);
    DecompiledScript out;
    out.carried_files = recover_install_files(p);
    // Every block header is listed so that recover_data_folder leaves those folders out.
    for (const auto& [header, entries] : file_blocks(p)) out.carried_folders.push_back(header);
    Project& project = out.project;
    project.title = p.product_title;
    project.base_name = base_name;
    project.product_information = p.product_information;
    project.product_code = p.product_code;
    project.revision_code = p.revision_code;
    project.build_kind = p.build_kind;
    project.default_language = p.default_language;
    project.offer_language = p.offer_language_line;
    project.code_page = p.code_page;
    project.compiler_variables = p.compiler_variables;
    project.plugin_statements = p.plugin_statements;

    auto blocks = parameter_blocks(p);
    auto depths = block_depths(p);
    std::set<std::string> used;  // lower-cased file names
    size_t i = 0;
    // Consecutive statements that share a recorded file form one source; a file recorded again
    // after a different one becomes a separate source.
    while (i < p.names.size()) {
        std::u16string recorded = split_position(p.source_positions[i]).file;
        size_t end = i;
        while (end < p.names.size() && split_position(p.source_positions[end]).file == recorded) ++end;

        std::optional<std::string> file = usable_file(recorded);
        // A usable name that is already taken (compared lower-cased) is dropped, and that group's
        // positions are then written out explicitly.
        if (file && used.contains(to_utf8(lower(from_utf8(*file))))) file.reset();
        bool follows_positions = file.has_value();
        // Fallback names count from the number of sources so far plus one and skip taken names.
        // For example, with two sources written and "script-3.kvs" used, the group gets
        // "script-4.kvs".
        for (int n = static_cast<int>(out.sources.size()) + 1; !file; ++n) {
            std::string candidate = "script-" + std::to_string(n) + ".kvs";
            if (!used.contains(candidate)) file = candidate;
        }
        used.insert(to_utf8(lower(from_utf8(*file))));

        std::vector<std::string> lines;
        for (size_t k = i; k < end; ++k) {
            int ordinal = static_cast<int>(k - i);
            WrittenStatement w{p.names[k], p.marks[k] == u"C", blocks[k], {}, {}, depths[k]};
            // An identifier equal to the one derived from the product code, the file and the
            // ordinal is left out, because the rebuild derives it again.
            if (p.identifiers[k] != derived_identifier(p.product_code, *file, ordinal)) w.id = p.identifiers[k];
            auto line = split_position(p.source_positions[k]).line;
            // When positions are followed and the recorded line is not behind the text so far,
            // blank lines pad the text to that many entries before the statement. Otherwise the
            // position is written explicitly and a blank line separates the statement from earlier
            // text.
            if (follows_positions && line && static_cast<size_t>(*line) >= lines.size()) {
                lines.resize(static_cast<size_t>(*line));
            } else {
                w.position = p.source_positions[k];
                if (!lines.empty()) lines.emplace_back();
            }
            for (std::string& text : write_statement(w)) lines.push_back(std::move(text));
        }
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        out.sources.push_back({*file, text});
        project.sources.push_back(*file);
        i = end;
    }
    return out;
}

namespace {

// Usage faults always give exit status 2.
int decompile_usage(std::ostream& err, const std::string& problem) {
    err << "kvbuild decompile: " << problem << "\nusage: kvbuild decompile SETUP.exe -o DIR\n";
    return 2;
}

bool is_translation(const std::u16string& lower_name) {
    return lower_name.starts_with(u"translations.") || lower_name.starts_with(u"shared.translations.") ||
           lower_name.ends_with(u".mtx");
}

// Sorts the resource archive's entries back into the project's folders. Answers the support
// entries it listed.
std::vector<std::string> recover_resources(const fs::path& archive, const fs::path& project) {
    // A scratch folder inside the project is cleared before and after use, so entries left from an
    // earlier run never mix in.
    fs::path unpacked = project / ".res-unpacked";
    fs::remove_all(unpacked);
    archive::ExtractOptions options;
    options.destination = unpacked.u16string();
    archive::extract_archive(archive.u16string(), options);
    std::vector<std::string> support;
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(unpacked)) entries.push_back(entry.path());
    // Sorting fixes the order of the entries, and with it the order of the support list.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        std::u16string name = lower(entry.filename().u16string());
        fs::path target;
        if (name.ends_with(u".dfm.qorf")) {
            if (fs::file_size(entry) == 0) continue;  // the build writes an empty one for every form
            std::u16string form = entry.filename().u16string();
            // The 9 characters are ".dfm.qorf", so "Main.dfm.qorf" goes to "forms/Main.rules".
            target = project / "forms" / (form.substr(0, form.size() - 9) + u".rules");
        } else if (name.ends_with(u".dfm") && fs::is_regular_file(entry)) {
            std::vector<uint8_t> bytes = read_file(entry);
            auto form = forms::read_binary_form(bytes);
            // A form that reads but cannot be written as text carries its error forward, so the
            // binary file is moved unchanged below.
            auto text = form ? forms::write_text_form(*form) : forms::Result<std::string>::failure(form.error());
            fs::create_directories(project / "forms");
            if (text) {
                write_file(project / "forms" / entry.filename(), *text);
                continue;
            }
            target = project / "forms" / entry.filename();  // kept binary; the build accepts it
        } else if (is_translation(name) && fs::is_regular_file(entry)) {
            target = project / "translations" / entry.filename();
        } else {
            target = project / "support" / entry.filename();
            support.push_back("support/" + path_text(entry.filename()));
        }
        fs::create_directories(target.parent_path());
        // Any existing target is removed first so that rename can put the entry in its place.
        fs::remove_all(target);
        fs::rename(entry, target);
    }
    fs::remove_all(unpacked);
    return support;
}

// Turns the translation tables back into .lang files when the build would write the same
// tables from them; otherwise the tables stay as they are, and the build stores them so.
void recover_translation_sources(const script::Payload& payload, const fs::path& project) {
    fs::path folder = project / "translations";
    if (!fs::is_directory(folder)) return;
    std::u16string keys = language::key_table_name(payload.product_title);
    std::map<std::u16string, std::string> tables;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::u16string name = entry.path().filename().u16string();
        if (name == keys || name.starts_with(language::k_language_table_prefix)) {
            std::vector<uint8_t> bytes = read_file(entry.path());
            tables[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    // Without the key table there is nothing to convert, and the tables are left as they are.
    if (!tables.contains(keys)) return;
    std::vector<fs::path> forms;
    if (fs::is_directory(project / "forms"))
        for (const auto& entry : fs::directory_iterator(project / "forms"))
            if (equals_ignore_case(entry.path().extension().u16string(), u".dfm")) forms.push_back(entry.path());
    std::sort(forms.begin(), forms.end());
    std::vector<DialogText> dialogs;
    for (const fs::path& form : forms) {
        std::vector<uint8_t> bytes = read_file(form);
        auto model = forms::is_binary_form(bytes) ? forms::read_binary_form(bytes)
                                                  : forms::read_text_form(std::string(bytes.begin(), bytes.end()));
        // One unreadable form stops the conversion and leaves the tables untouched.
        if (!model) return;
        for (DialogText& text : dialog_texts(*model, form.stem().u16string() + u".dfm")) dialogs.push_back(std::move(text));
    }
    auto files = recover_translation_files(payload, dialogs, tables, payload.default_language);
    // Files are changed only when every table can be rebuilt from .lang files, so the tables and
    // the .lang files are never left half converted.
    if (!files) return;
    for (const auto& [name, text] : tables) fs::remove(folder / name);
    for (const TranslationFile& file : *files) write_file(folder / (file.language + u".lang"), write_translation_file(file));
}

// The setup's data folder back into the project: the files of the "Install Files" statements
// where their source lines find them (with their modification times, which the build keeps),
// the rest into the project's own data folder. The command-header folders and the marker
// named by the product code are the build's own and are left out. Answers a fault or empty.
std::string recover_data_folder(const fs::path& data, const fs::path& project, const DecompiledScript& script,
                                const std::u16string& product_code) {
    for (const RecoveredFile& file : script.carried_files) {
        std::u16string slashed = file.data_path;
        std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
        fs::path from = data / fs::path(slashed), to = project / utf8_path(file.project_path);
        // Every carried file must exist in the data folder, or the whole recovery is refused.
        if (!fs::is_regular_file(from)) return "the data folder lacks '" + to_utf8(file.data_path) + "'";
        if (fs::exists(to)) {
            // Two statements that take the same file must have carried the same bytes.
            if (read_file(to) != read_file(from))
                return "two statements carry different files as '" + file.project_path + "'";
            continue;
        }
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to);
        // The copy keeps the source's modification time, since the build carries that time into
        // the setup.
        fs::last_write_time(to, fs::last_write_time(from));
    }
    // Second pass: everything in the data folder that is not the build's own goes under the
    // project's data folder.
    if (!fs::is_directory(data)) return {};
    std::set<std::u16string> builds_own{lower(product_code)};
    for (const std::u16string& header : script.carried_folders) builds_own.insert(lower(header));
    for (const auto& entry : fs::directory_iterator(data)) {
        // Names are compared lower-cased, so the header folders and the product-code marker are
        // skipped whatever their case.
        if (builds_own.contains(lower(entry.path().filename().u16string()))) continue;
        fs::create_directories(project / "data");
        fs::copy(entry.path(), project / "data" / entry.path().filename(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    return {};
}

// The first line where two payloads differ, for the report.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t line = 1, at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        if (a[at++] == '\n') ++line;
    return "payload line " + std::to_string(line);
}

}  // namespace

int run_decompile_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    fs::path setup, target;
    bool have_setup = false, have_target = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 >= args.size()) return decompile_usage(err, "-o needs a value");
            target = utf8_path(args[++i]), have_target = true;
        } else if (args[i].starts_with("-") || have_setup) {
            return decompile_usage(err, "unexpected argument '" + args[i] + "'");
        } else {
            setup = utf8_path(args[i]), have_setup = true;
        }
    }
    if (!have_setup || !have_target) return decompile_usage(err, "name the setup and the output folder");
    try {
        std::vector<uint8_t> image = read_file(setup);
        uint64_t start = script::payload_offset(image);
        // An offset equal to the image size means nothing follows the executable image.
        if (start == image.size()) throw std::runtime_error("'" + path_text(setup) + "' carries no payload");
        std::span<const uint8_t> bytes = std::span(image).subspan(start);
        script::Payload payload = script::parse_payload(bytes);

        DecompiledScript script;
        try {
            script = decompile_payload(payload, setup.stem().u16string());
        } catch (const std::invalid_argument& e) {
            err << "kvbuild decompile: " << path_text(setup) << ": " << e.what() << "\n";
            return 1;
        }
        fs::create_directories(target);
        // The resource archive is looked for beside the setup as "<stem>.res". Translations are
        // recovered only when it exists, because they come out of it.
        fs::path archive = setup.parent_path() / (setup.stem().u16string() + u".res");
        if (fs::is_regular_file(archive)) {
            for (std::string& file : recover_resources(archive, target)) script.project.support_files.push_back(file);
            recover_translation_sources(payload, target);
        }
        if (fs::exists(setup.parent_path() / "setup.bmp"))
            fs::copy(setup.parent_path() / "setup.bmp", target / "setup.bmp", fs::copy_options::overwrite_existing);
        if (std::string fault = recover_data_folder(setup.parent_path() / "data", target, script, payload.product_code);
            !fault.empty()) {
            err << "kvbuild decompile: " << path_text(setup) << ": " << fault << "\n";
            return 1;
        }
        // The project file is written after the data folder is recovered, so a data fault leaves
        // no project file behind.
        std::string project_text = write_project(script.project);
        write_file(target / utf8_path(k_project_file_name), project_text);
        for (const SourceFile& source : script.sources) {
            fs::path path = target / utf8_path(source.path);
            fs::create_directories(path.parent_path());
            write_file(path, source.text);
        }

        // The written project must build the same payload; say so when it would not.
        std::string original(bytes.begin(), bytes.end());
        std::string rebuilt;
        try {
            // Command headers are derived, so the rebuild must give back the same ones.
            AssembledScript again = assemble(read_project(project_text), script.sources);
            assign_command_headers(again.payload);
            std::vector<Diagnostic> faults;
            // Any fault reported while planning the install files is thrown, so it ends as a
            // payload mismatch and not as a separate error.
            plan_install_files(again, target, faults);
            if (!faults.empty()) throw std::runtime_error(faults.front().text());
            rebuilt = script::write_payload(again.payload);
        } catch (const std::exception& e) {
            // A failed rebuild becomes a newline followed by the message, so the comparison below
            // reports it as a difference and the command ends with exit 1.
            rebuilt = std::string("\n") + e.what();
        }
        if (rebuilt != original) {
            err << "kvbuild decompile: the project written to " << path_text(target)
                << " would not rebuild the same payload (it differs at " << first_difference(original, rebuilt) << ")\n";
            return 1;
        }
        out << "kvbuild: decompiled " << payload.statement_count() << " statements into " << path_text(target) << "\n";
        return 0;
    } catch (const std::exception& e) {
        // Read, parse and filesystem failures anywhere above end here with exit status 2.
        err << "kvbuild decompile: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace kv::builder
