// Script sources (*.kvs): one statement per line by its catalogue name, its parameters on the
// deeper-indented lines below it. docs/source-format.md describes the format for authors.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/diagnostics.h"
#include "script/payload.h"

namespace kv::builder {

// Joins the lines of a multi-line value; the engine expands it to CR LF.
inline constexpr std::u16string_view k_newline_token = u"$NEWLINE$";

struct SourceStatement {
    std::u16string name;
    bool commented_out = false;
    // Parameter k is parameters[k - 1]; unset entries were not written and read as empty.
    std::vector<std::optional<std::u16string>> parameters;
    std::vector<int> parameter_lines;  // line of each parameter, counted from 0
    std::u16string tag;       // "@tag:": the identifier is derived from it
    std::u16string id;        // "@id:" gives the identifier itself
    std::u16string position;  // "@at:" gives the source position itself
    int line = 0;             // counted from 0
    int ordinal = 0;          // among the statements of its file, from 0
};

struct SourceFile {
    std::string path;  // relative to the project, '/' separated
    std::string text;
};

// Reads one source file. Statement names must be in the catalogue or among `plugins`
// (compared without regard to case). Every faulty line is appended to `errors`.
std::vector<SourceStatement> read_source(const SourceFile& file, const script::Lines& plugins,
                                         std::vector<Diagnostic>& errors);

// The catalogue name closest to a misspelt one, or empty when none is close.
std::u16string closest_statement_name(std::u16string_view name);

// How a decompiled statement is written: its parameters by slot name where the catalogue has
// one, the attributes it needs to rebuild identically, and its indentation.
struct WrittenStatement {
    std::u16string name;
    bool commented_out = false;
    script::Lines parameters;
    std::u16string id;        // empty when derivation gives it back
    std::u16string position;  // empty when the layout gives it back
    int depth = 0;
};

// One statement as source lines (without the final line break).
std::vector<std::string> write_statement(const WrittenStatement& statement);

}  // namespace kv::builder
