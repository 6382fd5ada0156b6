// The project file (setup.kvproj): everything about a setup that is not a script statement.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "builder/diagnostics.h"
#include "script/payload.h"

namespace kv::builder {

inline constexpr std::string_view k_project_file_name = "setup.kvproj";

struct Project {
    std::u16string title;
    std::u16string base_name = u"setup";
    std::array<std::u16string, 6> product_information;  // publisher, contact, help link, update link, comments, version
    std::u16string product_code;   // empty: derived from the title
    std::u16string revision_code;  // empty: derived from the title and version
    int32_t build_kind = 0;
    std::u16string default_language = u"English";
    std::u16string offer_language = u"FALSE";  // the payload line; only "TRUE" offers the dialog
    int32_t code_page = 65001;
    script::Lines compiler_variables;  // pairs: name, value
    script::Lines plugin_statements;
    std::vector<std::string> support_files;  // relative to the project, '/' separated
    std::vector<std::string> sources;        // script sources in order, relative, '/' separated
    std::string forms_folder = "forms";
    std::string translations_folder = "translations";
    // The setup's own icon and version information; with none of them set, the setup carries
    // the engine's.
    struct Identity {
        std::string icon;  // an .ico file relative to the project, '/' separated
        std::u16string file_version;
        std::u16string file_description;
        std::u16string copyright;
        std::u16string product_name;
        std::u16string company;

        bool is_set() const {
            return !icon.empty() || !file_version.empty() || !file_description.empty() || !copyright.empty() ||
                   !product_name.empty() || !company.empty();
        }
    } identity;
    // Run on every image the build writes, with {file} replaced by its path; empty: no signing.
    std::string sign_command;

    // The line each key was read from (first occurrence; "support PATH" and "source PATH" for
    // each list entry), so later checks can name it.
    std::map<std::string, int> key_lines;
    int line_of(const std::string& key) const;

    std::u16string effective_product_code() const;
    std::u16string effective_revision_code() const;
};

// Reads the text of a project file; `file` names it in diagnostics. Raises ProjectError with
// every faulty line.
Project read_project(std::string_view text, const std::string& file = std::string(k_project_file_name));
// The same, appending the faults to `errors` instead; the project then holds what could be read.
Project read_project(std::string_view text, const std::string& file, std::vector<Diagnostic>& errors);

// Writes a project file that read_project reads back to the same values.
std::string write_project(const Project& project);

}  // namespace kv::builder
