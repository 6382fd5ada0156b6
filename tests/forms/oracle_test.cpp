// Checks our converter against an independent one (Free Pascal's streaming system): the same
// text must give the same bytes, and each side must read what the other writes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "forms/binary_reader.h"
#include "forms/binary_writer.h"
#include "forms/text_reader.h"
#include "forms/text_writer.h"
#include "forms/test_files.h"

namespace kv::forms {
namespace {

namespace fs = std::filesystem;

using test::read_file;
using test::write_file;

std::span<const uint8_t> bytes_of(const std::string& data) {
    return {reinterpret_cast<const uint8_t*>(data.data()), data.size()};
}

std::string as_string(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

int oracle(const std::string& mode, const fs::path& in, const fs::path& out) {
    std::string command = std::string("'") + KV_DFMCONV + "' " + mode + " '" + in.string() + "' '" + out.string() + "' 2>&1";
    return std::system(command.c_str());
}

// The text forms both converters must agree on: the value-kind fixtures and the example dialogs.
std::vector<fs::path> text_forms() {
    fs::path root = test::source_dir();
    std::vector<fs::path> forms;
    if (root.empty()) return forms;
    for (const fs::path& folder : {root / "tests/forms/fixtures/oracle", root / "examples/hello/forms"})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() != ".rules") forms.push_back(entry.path());
    std::sort(forms.begin(), forms.end());
    return forms;
}

fs::path work_file(const test::ScratchFolder& scratch, const fs::path& form, const char* suffix) {
    return scratch / (form.stem().string() + suffix);
}

TEST(FormOracle, both_converters_agree_on_every_sample_form) {
    test::ScratchFolder scratch;
    auto forms = text_forms();
    ASSERT_GE(forms.size(), 6u) << "KV_SOURCE_DIR must name the repository; run the tests through ctest";
    for (const fs::path& form : forms) {
        SCOPED_TRACE(form.string());
        std::string text = read_file(form);
        fs::path oracle_binary = work_file(scratch, form, ".oracle.bin");
        ASSERT_EQ(oracle("t2b", form, oracle_binary), 0);
        std::string expected = read_file(oracle_binary);

        auto ours = read_text_form(text);
        ASSERT_TRUE(ours) << ours.error();
        auto binary = write_binary_form(*ours);
        ASSERT_TRUE(binary) << binary.error();
        EXPECT_EQ(as_string(*binary), expected) << "our binary differs from the oracle's";

        auto read_back = read_binary_form(bytes_of(expected));
        ASSERT_TRUE(read_back) << read_back.error();
        EXPECT_EQ(*read_back, *ours) << "the oracle's binary reads differently from the text";

        auto our_text = write_text_form(*read_back);
        ASSERT_TRUE(our_text) << our_text.error();
        fs::path text_file = work_file(scratch, form, ".ours.txt");
        fs::path again = work_file(scratch, form, ".again.bin");
        write_file(text_file, *our_text);
        ASSERT_EQ(oracle("t2b", text_file, again), 0);
        EXPECT_EQ(read_file(again), expected) << "the oracle reads our text differently";
    }
}

// The oracle writes no order indexes but reads them, without a list marker after the index;
// its text of such a collection must say what our reader makes of the same bytes.
TEST(FormOracle, ordered_collection_items_read_as_the_oracle_reads_them) {
    static const char stored[] = "TPF0\x02TF\x01" "F\x04Rows\x0E"
                                 "\x02\x04" "\x01W\x02\x01\x00"      // item [4]: W = 1
                                 "\x01\x01W\x02\x02\x00"              // item: W = 2
                                 "\x00\x00\x00";
    const std::string bytes(stored, sizeof stored - 1);
    auto ours = read_binary_form(bytes_of(bytes));
    ASSERT_TRUE(ours) << ours.error();
    test::ScratchFolder scratch;
    fs::path binary = scratch / "ordered.bin", text = scratch / "ordered.txt";
    write_file(binary, bytes);
    ASSERT_EQ(oracle("b2t", binary, text), 0);
    auto theirs = read_text_form(read_file(text));
    ASSERT_TRUE(theirs) << theirs.error() << "\n" << read_file(text);
    EXPECT_EQ(*theirs, *ours) << read_file(text);
    EXPECT_EQ(ours->properties[0].value.items[0].order, 4);
}

// The oracle has no text for these kinds, but its walk over the bytes shows that each value
// has the length it must have: a wrong length would throw every later property out of step.
TEST(FormOracle, oracle_walks_the_kinds_only_binary_files_hold) {
    Component form;
    form.class_name = "TRare";
    form.name = "Rare";
    auto add = [&](const char* name, Value v) { form.properties.push_back({name, std::move(v)}); };
    Value single, currency, date, utf8, wide_int;
    single.kind = ValueKind::single, single.number = 0.5;
    currency.kind = ValueKind::currency, currency.integer = 123400;
    date.kind = ValueKind::date, date.number = 45000.5;
    utf8.kind = ValueKind::utf8_string, utf8.bytes = "Gr\xC3\xBC\xC3\x9F" "e";
    wide_int.kind = ValueKind::int64, wide_int.integer = 7;
    add("A", single);
    add("B", currency);
    add("C", date);
    add("D", utf8);
    add("E", wide_int);
    add("F", Value{});
    add("G", Value::of_integer(1));
    auto binary = write_binary_form(form);
    ASSERT_TRUE(binary);
    test::ScratchFolder scratch;
    fs::path file = scratch / "rare_kinds.bin";
    write_file(file, as_string(*binary));
    std::string command = std::string("'") + KV_DFMCONV + "' kinds '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) listing += buffer;
    ASSERT_EQ(pclose(pipe), 0) << listing;
    for (const char* line : {"A : 15 vaSingle", "B : 16 vaCurrency", "C : 17 vaDate", "D : 20 vaUTF8String  7 bytes",
                             "E : 19 vaInt64", "F :  0 vaNull", "G :  2 vaInt8  1"})
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
}

}  // namespace
}  // namespace kv::forms
