/*
 * Implements kvbuild check: it reads one file, parses its payload and checks it. The payload is
 * the bytes after an executable image when the file starts with "MZ", otherwise the whole file.
 * The command reports warnings at the recorded source positions, then compiles the script and
 * prints the compiler's index and message on one line. placed_script rebuilds the per-statement
 * origins that both warning checks need from the payload's source positions. A file or parse
 * failure exits with 2; a compile failure, or a warning under --strict, exits with 1.
 */
#include "builder/check_command.h"

#include "base/text.h"
#include "base/numbers.h"
#include "builder/file_io.h"
#include "builder/script_checks.h"
#include "script/compiler.h"
#include "script/payload.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace kv::builder {

namespace {

// The payload bytes of a file: what follows the image of an executable, or the whole file.
std::span<const uint8_t> payload_bytes(const std::vector<uint8_t>& file) {
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') {
        uint64_t start = script::payload_offset(file);
        // An offset equal to the file size means nothing follows the image, so an executable
        // without a payload is an error rather than an empty payload.
        if (start == file.size()) throw script::PayloadError("the executable carries no payload");
        return std::span(file).subspan(start);
    }
    return file;
}

// Line breaks become spaces so that a multi-line compiler message still fits the single result
// line the check prints.
std::string one_line(std::u16string_view message) {
    std::string text = to_utf8(message);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// The payload with each statement placed where its recorded source position says.
AssembledScript placed_script(script::Payload payload) {
    AssembledScript script{std::move(payload), {}};
    for (const std::u16string& position : script.payload.source_positions) {
        // A position reads "file*line" and rfind takes the last star, so a star inside the file
        // part stays in the name. With no star, npos makes substr keep the whole text as the file
        // and the line is -1; a line that does not parse is also -1.
        size_t star = position.rfind(u'*');
        std::string file = to_utf8(std::u16string_view(position).substr(0, star));
        std::replace(file.begin(), file.end(), '\\', '/');
        auto line = star == std::u16string::npos ? std::nullopt : parse_int32(std::u16string_view(position).substr(star + 1));
        script.origins.push_back({file, line.value_or(-1), {}});
    }
    return script;
}

}  // namespace

int run_check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool strict = false;
    std::vector<std::string> files;
    // Any argument other than --strict counts as a file, so an unknown option ends up in the usage
    // error below.
    for (const std::string& a : args) {
        if (a == "--strict") strict = true;
        else files.push_back(a);
    }
    if (files.size() != 1) {
        err << "usage: kvbuild check FILE [--strict]\n";
        return 2;
    }
    script::Payload payload;
    try {
        payload = script::parse_payload(payload_bytes(read_file(files[0])));
    } catch (const std::exception& e) {
        err << "kvbuild check: " << files[0] << ": " << e.what() << "\n";
        return 2;
    }
    std::vector<Diagnostic> warnings;
    warn_not_carried_out(placed_script(payload), warnings);
    warn_engine_not_chosen(placed_script(payload), warnings);
    for (Diagnostic& d : warnings) {
        // Under --strict each warning is printed as an error and also makes the exit status 1
        // below.
        if (strict) d.severity = Severity::Error;
        err << d.text() << "\n";
    }
    script::TVariableManager store;
    script::Variables variables(store);
    variables.set_compiler_variables(payload.compiler_variables);
    script::ParameterSource parameters(payload.parameters);
    auto result = script::compile_script({payload.names, payload.identifiers, payload.marks, parameters}, variables);
    out << result.index << " " << one_line(result.message) << "\n";
    // Exit 0 needs both a successful compile and, under --strict, no warnings; otherwise 1.
    return result.ok() && (!strict || warnings.empty()) ? 0 : 1;
}

}  // namespace kv::builder
