/*
 * Builds the payload in four passes. It reads every statement of every source in project order,
 * gives all of them identifiers, writes each statement into the payload's parallel arrays, and
 * finally copies the project's scalar fields. Identifiers are assigned before any statement is
 * added, so the duplicate check and the value check in check_value compare against the whole
 * script rather than just the statements seen so far. Faults gather in m_errors and reach the
 * caller only when run finishes; the throwing assemble turns any of them into a ProjectError.
 */
#include "builder/assemble.h"

#include "base/text.h"
#include "builder/name_guid.h"
#include "script/catalogue.h"
#include "script/variables.h"

#include <algorithm>
#include <unordered_map>

namespace kv::builder {

namespace {

// Turns "scripts/main.txt" into "scripts\main.txt", so a derived identifier or position does not
// depend on which separator the project wrote.
std::u16string backslashed(const std::string& path) {
    std::u16string text = from_utf8(path);
    std::replace(text.begin(), text.end(), u'/', u'\\');
    return text;
}

struct Placed {
    SourceStatement statement;
    std::string file;
};

std::string where(const Placed& p) { return p.file + ":" + std::to_string(p.statement.line + 1); }

class Assembler {
public:
    // m_defines is built on m_store, which is declared before it and so is constructed first. Only
    // the project's compiler variables are loaded into it.
    explicit Assembler(const Project& project) : m_project(project), m_product(project.effective_product_code()), m_defines(m_store) {
        m_defines.set_compiler_variables(project.compiler_variables);
    }

    // Moves m_out out, so each Assembler builds one script only.
    AssembledScript run(const std::vector<SourceFile>& sources, std::vector<Diagnostic>& errors) {
        for (const SourceFile& file : sources)
            for (SourceStatement& s : read_source(file, m_project.plugin_statements, m_errors))
                m_placed.push_back({std::move(s), file.path});
        assign_identifiers();
        for (const Placed& p : m_placed) add_statement(p);
        fill_scalars();
        errors.insert(errors.end(), m_errors.begin(), m_errors.end());
        return std::move(m_out);
    }

private:
    // Uses the explicit id first, then the tag-based name, then the file-and-ordinal name. The map
    // is keyed lower-cased, so "Abc" and "abc" clash. The first statement keeps ownership of the
    // name. A duplicate is still pushed, so m_identifiers stays index-aligned with m_placed.
    void assign_identifiers() {
        for (size_t i = 0; i < m_placed.size(); ++i) {
            const Placed& p = m_placed[i];
            const SourceStatement& s = p.statement;
            std::u16string id = !s.id.empty()    ? s.id
                                : !s.tag.empty() ? tagged_identifier(m_product, s.tag)
                                                 : derived_identifier(m_product, p.file, s.ordinal);
            auto [found, fresh] = m_owner.emplace(lower(id), i);
            if (!fresh)
                m_errors.push_back({p.file, s.line + 1,
                                    "identifier " + to_utf8(id) + " is also that of the statement at " +
                                        where(m_placed[found->second]) + "; give one of them another @tag"});
            m_identifiers.push_back(id);
        }
    }

    void add_statement(const Placed& p) {
        const SourceStatement& s = p.statement;
        script::Payload& payload = m_out.payload;
        // The index is the number of statements added so far, which equals the statement's place
        // in m_placed because run adds them in that order.
        size_t index = payload.names.size();
        payload.names.push_back(s.name);
        payload.identifiers.push_back(m_identifiers[index]);
        payload.marks.push_back(s.commented_out ? u"C" : u"");
        payload.media_folders.emplace_back();
        payload.source_positions.push_back(s.position.empty() ? derived_position(p.file, s.line) : s.position);
        StatementOrigin origin{p.file, s.line, {}};
        // Stores -1 for a parameter that was not written, which StatementOrigin::line_of turns
        // into the statement's own line.
        for (size_t k = 0; k < s.parameters.size(); ++k) origin.parameter_lines.push_back(s.parameters[k] ? s.parameter_lines[k] : -1);
        m_out.origins.push_back(std::move(origin));

        const script::StatementInfo* info = script::find_statement(s.name);
        // Writes the larger of the catalogue's slot count and the number written. For example, 3
        // slots with 1 written gives the identifier line, the value, and then "" and "". An
        // unknown statement carries only what was written, and a statement with no parameters gets
        // no block at all.
        size_t count = std::max(info ? info->slots.size() : 0, s.parameters.size());
        if (count == 0) return;
        payload.parameters.push_back(m_identifiers[index]);
        for (size_t k = 0; k < count; ++k) {
            // The defines of the project are fixed when the setup is built: "#NAME#" becomes its value.
            std::u16string value = k < s.parameters.size() && s.parameters[k] ? m_defines.expand_compiler_variables(*s.parameters[k]) : u"";
            // Faults are reported on the parameter's own line when it was written, otherwise on
            // the statement's line.
            check_value(p, value, k < s.parameter_lines.size() && s.parameters[k] ? s.parameter_lines[k] : s.line);
            payload.parameters.push_back(std::move(value));
        }
    }

    // The engine finds a parameter block by the last line equal to its identifier, and reads
    // a "$DOLLAR$" line back as "$": such values would be read as something else.
    void check_value(const Placed& p, const std::u16string& value, int line) {
        if (equals_ignore_case(value, u"$DOLLAR$") || equals_ignore_case(value, u"$WILD_DOLLAR$")) {
            m_errors.push_back({p.file, line + 1, "the value '" + to_utf8(value) + "' cannot be carried: the engine reads it as '$'"});
            return;
        }
        // Compared lower-cased against every statement identifier of the whole script, because
        // identifiers were all assigned before this pass.
        auto owner = m_owner.find(lower(value));
        if (owner != m_owner.end())
            m_errors.push_back({p.file, line + 1,
                                "a value equal to a statement identifier (that of the statement at " +
                                    where(m_placed[owner->second]) + ") would be taken for it"});
    }

    void fill_scalars() {
        script::Payload& payload = m_out.payload;
        payload.product_code = m_product;
        payload.product_title = m_project.title;
        payload.plugin_statements = m_project.plugin_statements;
        payload.product_information = m_project.product_information;
        payload.build_kind = m_project.build_kind;
        payload.revision_code = m_project.effective_revision_code();
        payload.offer_language_line = m_project.offer_language;
        payload.default_language = m_project.default_language;
        payload.compiler_variables = m_project.compiler_variables;
        payload.code_page = m_project.code_page;
        // Media passwords, component sizes, the media file map, command headers, the header
        // file list and the native progress total come from the change and media statements;
        // until the builder plans those, they stay empty.
    }

    const Project& m_project;
    std::u16string m_product;
    script::TVariableManager m_store;
    script::Variables m_defines;  // only its compiler variables are used
    std::vector<Diagnostic> m_errors;
    std::vector<Placed> m_placed;
    std::vector<std::u16string> m_identifiers;
    std::unordered_map<std::u16string, size_t> m_owner;  // lower-cased identifier -> statement
    AssembledScript m_out;
};

}  // namespace

std::u16string derived_identifier(std::u16string_view product_code, const std::string& file, int ordinal) {
    return name_guid(product_code, u"statement:" + backslashed(file) + u"*" + from_utf8(std::to_string(ordinal)));
}

// Depends only on the product code and the tag, so it stays the same when the statement moves or
// its file is renamed.
std::u16string tagged_identifier(std::u16string_view product_code, std::u16string_view tag) {
    return name_guid(product_code, u"tag:" + std::u16string(tag));
}

// For example, "scripts\main.txt*12", with the line as stored (counted from 0).
std::u16string derived_position(const std::string& file, int line) {
    return backslashed(file) + u"*" + from_utf8(std::to_string(line));
}

AssembledScript assemble(const Project& project, const std::vector<SourceFile>& sources, std::vector<Diagnostic>& errors) {
    return Assembler(project).run(sources, errors);
}

AssembledScript assemble(const Project& project, const std::vector<SourceFile>& sources) {
    std::vector<Diagnostic> errors;
    AssembledScript script = assemble(project, sources, errors);
    // Throws once, listing all the faults together rather than only the first.
    if (!errors.empty()) throw ProjectError(errors);
    return script;
}

}  // namespace kv::builder
