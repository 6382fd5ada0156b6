#include "forms/command.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "forms/binary_reader.h"
#include "forms/binary_writer.h"
#include "forms/legacy_text.h"
#include "forms/text_reader.h"
#include "forms/text_writer.h"

namespace kv::forms {

namespace {

std::filesystem::path utf8_path(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::optional<std::string> read_file(const std::string& name, std::ostream& err) {
    // A stream opens a folder without complaint and then fails to read it.
    std::error_code ignored;
    if (std::filesystem::is_directory(utf8_path(name), ignored)) {
        err << "'" << name << "' is a folder, not a form file\n";
        return std::nullopt;
    }
    std::ifstream in(utf8_path(name), std::ios::binary);
    if (!in) {
        err << "cannot open '" << name << "' for reading\n";
        return std::nullopt;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        err << "cannot read '" << name << "'\n";
        return std::nullopt;
    }
    return data;
}

bool write_file(const std::string& name, std::string_view data, std::ostream& err) {
    std::ofstream out(utf8_path(name), std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
        err << "cannot write '" << name << "'\n";
        return false;
    }
    return true;
}

int text_to_binary(const std::string& in, const std::string& out, std::ostream& err) {
    auto text = read_file(in, err);
    if (!text) return 1;
    if (is_binary_form(std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()))) {
        err << in << ": already a binary form file\n";
        return 1;
    }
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
    if (args.size() == 3 && args[0] == "t2b") return text_to_binary(args[1], args[2], err);
    if (args.size() == 3 && args[0] == "b2t") return binary_to_text(args[1], args[2], err);
    err << "usage: form t2b TEXT.dfm BINARY.dfm   (text form to binary form file)\n"
           "       form b2t BINARY.dfm TEXT.dfm   (binary form file to text form)\n";
    return 2;
}

}  // namespace kv::forms
