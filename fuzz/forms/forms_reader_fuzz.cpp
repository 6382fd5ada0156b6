// Any input: the readers answer a form or an error, never crash; a form that was read writes
// again, and our own text of it reads back to the same form.
#include <cstdint>
#include <span>
#include <string_view>

#include "forms/binary_reader.h"
#include "forms/binary_writer.h"
#include "forms/picture.h"
#include "forms/text_reader.h"
#include "forms/text_writer.h"
#include "forms/tree_nodes.h"

namespace {

using namespace kv::forms;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void binary_round_trip(std::span<const uint8_t> input) {
    auto form = read_binary_form(input);
    if (!form) return;
    auto written = write_binary_form(*form);
    check(bool(written));
    auto again = read_binary_form(*written);
    check(again && write_binary_form(*again).value() == *written);
    if (auto text = write_text_form(*form)) check(bool(read_text_form(*text)));
}

void text_round_trip(std::string_view input) {
    auto form = read_text_form(input);
    if (!form) return;
    auto text = write_text_form(*form);
    check(bool(text));
    auto again = read_text_form(*text);
    check(again && *again == *form);
    (void)write_binary_form(*form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> input(data, size);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    binary_round_trip(input);
    text_round_trip(text);
    (void)decode_picture_data(text);
    (void)decode_tree_nodes(text, TreeTextKind::wide);
    (void)decode_tree_nodes(text, TreeTextKind::ansi);
    return 0;
}
