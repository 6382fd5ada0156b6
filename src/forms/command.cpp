/*
 * Converts form files in either direction for the command line. run_form_command picks the
 * converter from the first argument. Each converter reads the input, parses it, builds the other
 * format and writes the output only as its last step. Every failure writes one message naming the
 * input file to err and answers 1, so a failed conversion never creates or overwrites the output.
 */
#include "forms/command.h"

#include <optional>
#include <ostream>

#include "base/files.h"
#include "base/text.h"

#include "forms/binary_reader.h"
#include "forms/binary_writer.h"
#include "forms/legacy_text.h"
#include "forms/text_reader.h"
#include "forms/text_writer.h"

namespace kv::forms {

namespace {

// Answers nothing after reporting the fault; a folder is checked first so it gets its own message
// rather than a failed open.
std::optional<std::string> read_file(const std::string& name, std::ostream& err) {
    std::u16string path = from_utf8(name);
    if (is_folder(path)) {
        err << "'" << name << "' is a folder, not a form file\n";
        return std::nullopt;
    }
    std::optional<std::string> data = read_file_bytes(path);
    if (!data) err << "cannot open '" << name << "' for reading\n";
    return data;
}

// A FileError that tests true carries the failure; true means the bytes were written.
bool write_file(const std::string& name, std::string_view data, std::ostream& err) {
    if (FileError error = write_file_bytes(from_utf8(name), data)) {
        err << "cannot write '" << name << "': " << error.message << "\n";
        return false;
    }
    return true;
}

int text_to_binary(const std::string& in, const std::string& out, std::ostream& err) {
    auto text = read_file(in, err);
    if (!text) return 1;
    // Binary input is refused here rather than being parsed as text.
    if (is_binary_form(std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()))) {
        err << in << ": already a binary form file\n";
        return 1;
    }
    // Text that is not UTF-8 is converted and only warned about, with the line of the first bad
    // byte; the conversion goes on.
    if (auto legacy = from_legacy_code_page(*text)) {
        err << in << ":" << legacy->first_line << ": warning: not UTF-8: read as Windows-1252\n";
        *text = std::move(legacy->utf8);
    }
    auto form = read_text_form(*text);
    if (!form) {
        err << in << ": " << form.error() << "\n";
        return 1;
    }
    auto binary = write_binary_form(*form);
    if (!binary) {
        err << in << ": " << binary.error() << "\n";
        return 1;
    }
    std::string_view bytes(reinterpret_cast<const char*>(binary->data()), binary->size());
    return write_file(out, bytes, err) ? 0 : 1;
}

int binary_to_text(const std::string& in, const std::string& out, std::ostream& err) {
    auto data = read_file(in, err);
    if (!data) return 1;
    auto form = read_binary_form(std::span(reinterpret_cast<const uint8_t*>(data->data()), data->size()));
    if (!form) {
        err << in << ": " << form.error() << "\n";
        return 1;
    }
    auto text = write_text_form(*form);
    if (!text) {
        err << in << ": " << text.error() << "\n";
        return 1;
    }
    return write_file(out, *text, err) ? 0 : 1;
}

}  // namespace

int run_form_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Exactly three arguments are needed; anything else, including an unknown verb, falls through
    // to the usage text and answer 2.
    if (args.size() == 3 && args[0] == "t2b") return text_to_binary(args[1], args[2], err);
    if (args.size() == 3 && args[0] == "b2t") return binary_to_text(args[1], args[2], err);
    err << "usage: form t2b TEXT.dfm BINARY.dfm   (text form to binary form file)\n"
           "       form b2t BINARY.dfm TEXT.dfm   (binary form file to text form)\n";
    return 2;
}

}  // namespace kv::forms
