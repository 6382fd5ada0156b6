/*
 * Turns each active Install Files statement's source into a file block: files_of_source finds the
 * files under the project folder, and Planner checks each name for Windows and for case clashes,
 * records it as a CarriedFile and appends its data path and subfolder to the payload's header file
 * list. Each block opens with the command header and the group opener. copy_carried_files later
 * copies the plan into the data folder.
 */
#include "builder/install_files.h"

#include "archive/wildcard.h"
#include "base/text.h"
#include "builder/command_headers.h"
#include "builder/file_io.h"
#include "script/catalogue.h"

#include <algorithm>
#include <map>

namespace kv::builder {

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view k_group_opener = u"NEWHEADER";

// The statement whose sources the setup carries, or nullptr.
const script::StatementInfo* packing(const script::Payload& payload, size_t index) {
    const script::StatementInfo* info = script::find_statement(payload.names[index]);
    // A statement whose mark is "C" is skipped even when its catalogue role packs sources.
    return info && info->build == script::BuildRole::PackedSources && payload.marks[index] != u"C" ? info : nullptr;
}

// The parameter number of the build-time source in the catalogue entry.
int source_parameter(const script::StatementInfo& info) {
    for (size_t i = 0; i < info.slots.size(); ++i)
        if (info.slots[i].name == u"source") return int(i) + 1;
    return 0;
}

std::u16string backslashed(std::u16string text) {
    std::replace(text.begin(), text.end(), u'/', u'\\');
    return text;
}

// Names Windows cannot hold would make the setup fail on the user's machine, long after the build.
bool usable_on_windows(const std::u16string& name) {
    // Empty names, and names ending in a dot or blank, are refused; the check runs per path
    // component, so a backslash is among the refused characters.
    if (name.empty() || name.back() == u'.' || name.back() == u' ') return false;
    return std::none_of(name.begin(), name.end(),
                        [](char16_t c) { return c < 0x20 || std::u16string_view(u"<>:\"|?*\\").find(c) != std::u16string_view::npos; });
}

struct Found {
    fs::path file;
    fs::path relative;  // to the folder the source names
};

// The files one source names, sorted by their relative path. Empty with `fault` set when the
// source cannot be used.
std::vector<Found> files_of_source(const fs::path& project_folder, const std::u16string& written, std::string& fault) {
    std::u16string slashed = written;
    std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
    while (slashed.size() > 1 && slashed.back() == u'/') slashed.pop_back();
    fs::path written_path = fs::path(slashed).lexically_normal();
    fs::path source = written_path.is_relative() ? project_folder / written_path : written_path;
    std::vector<Found> found;
    std::error_code error;
    std::u16string name = source.filename().u16string();
    // Only the last component may hold a wildcard; a mask in a folder part is refused before any
    // lookup.
    if (archive::has_wildcard(written_path.parent_path().u16string())) {
        fault = "wildcards are allowed in the file name only";
    } else if (archive::has_wildcard(name)) {
        fs::path folder = source.parent_path();
        if (!fs::is_directory(folder, error)) {
            fault = "source folder '" + path_text(folder) + "' does not exist";
        } else {
            // A mask searches one folder only, without its subfolders, so each match's relative
            // path is just its file name.
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.is_regular_file() && archive::wildcard_match(name, entry.path().filename().u16string()))
                    found.push_back({entry.path(), entry.path().filename()});
            if (found.empty()) fault = "'" + to_utf8(written) + "' matches no file";
        }
    } else if (fs::is_directory(source, error)) {
        // A folder is taken with all its subfolders, and relative paths keep the layout below it:
        // source app holding app/doc/readme.txt gives doc/readme.txt.
        for (const auto& entry : fs::recursive_directory_iterator(source))
            if (entry.is_regular_file()) found.push_back({entry.path(), entry.path().lexically_relative(source)});
        if (found.empty()) fault = "source folder '" + to_utf8(written) + "' holds no files";
    } else if (fs::is_regular_file(source, error)) {
        found.push_back({source, source.filename()});
    } else {
        fault = "source '" + to_utf8(written) + "' does not exist";
    }
    // Sorting by UTF-8 relative path makes the block order independent of directory iteration
    // order.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.relative.generic_u8string() < b.relative.generic_u8string();
    });
    return found;
}

class Planner {
public:
    Planner(AssembledScript& script, const fs::path& project_folder, std::vector<Diagnostic>& errors)
        : m_script(script), m_payload(script.payload), m_project_folder(project_folder), m_errors(errors),
          m_parameters(script.payload.parameters) {}

    FilePlan run() {
        m_payload.header_files.clear();
        uint64_t total = 0;
        for (size_t i = 0; i < m_payload.names.size(); ++i) {
            if (!packing(m_payload, i)) continue;
            std::u16string header = command_header_of(m_payload, i);
            m_payload.media_folders[i] = header + u"\\";
            m_payload.header_files.push_back(header);
            m_payload.header_files.push_back(std::u16string(k_group_opener));
            // The header and the group opener are pushed even when add_block fails, so a faulty
            // statement still gets an empty block while its error is recorded.
            total += add_block(i, header);
        }
        // The byte total is clamped to INT64_MAX before the signed cast, so a huge sum cannot wrap
        // to a negative value.
        m_payload.native_progress_total = static_cast<int64_t>(std::min<uint64_t>(total, INT64_MAX));
        return std::move(m_plan);
    }

private:
    uint64_t add_block(size_t index, const std::u16string& header) {
        // packing is called again here; run only calls add_block for statements it accepted, so
        // the pointer is non-null.
        std::u16string written = m_parameters.get_or_empty(m_payload.identifiers[index], source_parameter(*packing(m_payload, index)));
        if (written.empty()) {
            fail(index, "no source: name a file, a folder or a mask");
            return 0;
        }
        std::string fault;
        std::vector<Found> found = files_of_source(m_project_folder, written, fault);
        if (!fault.empty()) {
            fail(index, fault);
            return 0;
        }
        uint64_t total = 0;
        // Keys are lower-cased backslashed relative paths: A/x.txt and a/X.txt collide, the one
        // first in sorted order is kept and the other reported.
        std::map<std::u16string, fs::path> seen;  // lower-cased relative path -> first file
        for (const Found& f : found) {
            std::u16string relative = backslashed(f.relative.generic_u16string());
            if (!usable_names(index, f)) continue;
            auto [other, fresh] = seen.emplace(lower(relative), f.file);
            if (!fresh) {
                fail(index, "'" + path_text(f.file) + "' and '" + path_text(other->second) +
                                "' differ only in case and would land on the same file on Windows");
                continue;
            }
            uint64_t size = fs::file_size(f.file);
            std::u16string subfolder = backslashed(f.relative.parent_path().generic_u16string());
            // The data path is the header, a backslash and the relative path: header H with
            // doc/readme.txt gives H\doc\readme.txt and subfolder doc, which is empty for files at
            // the top.
            CarriedFile carried{f.file, header + u"\\" + relative, subfolder, size};
            m_payload.header_files.push_back(carried.data_path);
            m_payload.header_files.push_back(carried.subfolder);
            m_plan.files.push_back(std::move(carried));
            total += size;
        }
        return total;
    }

    bool usable_names(size_t index, const Found& f) {
        // Every component of the relative path is checked, so a bad folder name rejects each file
        // below it.
        for (const fs::path& part : f.relative) {
            if (usable_on_windows(part.u16string())) continue;
            fail(index, "'" + path_text(f.file) + "' has a name Windows cannot hold (a character of <>:\"|?*\\, "
                                                  "a control character, or a final dot or blank)");
            return false;
        }
        return true;
    }

    void fail(size_t index, std::string message) {
        const StatementOrigin& origin = m_script.origins[index];
        // One is added to the origin's line to give the Diagnostic line counted from 1, and the
        // message is prefixed with the statement name.
        m_errors.push_back({origin.file, origin.line + 1, to_utf8(m_payload.names[index]) + ": " + std::move(message)});
    }

    AssembledScript& m_script;
    script::Payload& m_payload;
    const fs::path& m_project_folder;
    std::vector<Diagnostic>& m_errors;
    script::ParameterSource m_parameters;
    FilePlan m_plan;
};

}  // namespace

FilePlan plan_install_files(AssembledScript& script, const fs::path& project_folder, std::vector<Diagnostic>& errors) {
    return Planner(script, project_folder, errors).run();
}

void copy_carried_files(const FilePlan& plan, const fs::path& data_folder) {
    for (const CarriedFile& file : plan.files) {
        std::u16string slashed = file.data_path;
        std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
        // The data path is backslash separated; slashes are restored so that the path splits into
        // folders on this host.
        fs::path target = data_folder / fs::path(slashed);
        fs::create_directories(target.parent_path());
        fs::copy_file(file.source, target, fs::copy_options::overwrite_existing);
        fs::last_write_time(target, fs::last_write_time(file.source));
    }
}

}  // namespace kv::builder
