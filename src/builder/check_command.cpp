#include "builder/check_command.h"

#include "base/text.h"
#include "builder/file_io.h"
#include "script/compiler.h"
#include "script/payload.h"

#include <ostream>

namespace kv::builder {

namespace {

// The payload bytes of a file: what follows the image of an executable, or the whole file.
std::span<const uint8_t> payload_bytes(const std::vector<uint8_t>& file) {
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') {
        uint64_t start = script::payload_offset(file);
        if (start == file.size()) throw script::PayloadError("the executable carries no payload");
        return std::span(file).subspan(start);
    }
    return file;
}

std::string one_line(std::u16string_view message) {
    std::string text = to_utf8(message);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

int run_check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: kvbuild check FILE\n";
        return 2;
    }
    script::Payload payload;
    try {
        payload = script::parse_payload(payload_bytes(read_file(args[0])));
    } catch (const std::exception& e) {
        err << "kvbuild check: " << args[0] << ": " << e.what() << "\n";
        return 2;
    }
    script::TVariableManager store;
    script::Variables variables(store);
    variables.set_compiler_variables(payload.compiler_variables);
    script::ParameterSource parameters(payload.parameters);
    auto result = script::compile_script({payload.names, payload.identifiers, payload.marks, parameters}, variables);
    out << result.index << " " << one_line(result.message) << "\n";
    return result.ok() ? 0 : 1;
}

}  // namespace kv::builder
