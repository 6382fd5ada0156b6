/*
 * Registers the three system-information handlers, and each one follows the same steps: it holds a
 * RedirectionGuard over the file system for the whole call, makes sure the result variable exists,
 * reads and parses its parameters, then assigns what system_setting, os_level or folder_location
 * answer from the MachineFacts. The lambdas capture the services' objects by reference. The
 * bitness text is therefore read afresh at every statement, and all three objects must outlive the
 * handler table.
 */
#include "statements/system_statements.h"

#include "base/errors.h"
#include "base/numbers.h"
#include "base/text.h"
#include "statements/statement_slots.h"

namespace kv::statements {

namespace {

using script::StatementContext;

// Parses an expanded parameter as a decimal 32-bit integer. Any other text raises ConversionError,
// whose message quotes the text, and the statement stops there.
int decimal(const std::u16string& text) {
    auto value = parse_decimal_int32(text);
    if (!value) throw ConversionError("'" + to_utf8(text) + "' is not a valid integer value");
    return *value;
}

// Only the exact, case-sensitive text "Win32" selects the 32-bit registry view. Every other
// bitness mode, the empty one included, reads the 64-bit view.
RegistryView view_of(const std::u16string& bitness_mode) {
    return bitness_mode == u"Win32" ? RegistryView::Bits32 : RegistryView::Bits64;
}

}  // namespace

void add_system_statements(script::StatementHandlers& handlers, const SystemServices& services) {
    MachineFacts& facts = services.facts;
    FileSystem& files = services.files;
    const std::u16string& bitness = services.bitness_mode;
    add_handler(handlers, u"Get System Settings", [&facts, &files, &bitness](StatementContext& s, const StatementSlots& p) {
        // The guard lives until the lambda returns, so it covers both the parameter reading and
        // the fact lookup.
        RedirectionGuard redirection(files, bitness);
        std::u16string result_name = s.raw(p[u"result"]);
        // The result variable is created before the number is parsed, so it exists even when
        // decimal throws.
        s.variables().ensure_result_variable(result_name, s.name());
        int number = decimal(s.text(p[u"fact"]));
        // The current value of the script variable IISHOST goes to system_setting along with the
        // fact number.
        s.set_result(result_name, system_setting(number, facts, view_of(bitness), s.variables().get(u"IISHOST")));
    });
    add_handler(handlers, u"Get OS or SP Level", [&facts, &files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        std::u16string result_name = s.raw(p[u"result"]);
        s.variables().ensure_result_variable(result_name, s.name());
        s.set_result(result_name, os_level(is_true(s.raw(p[u"edition"])), facts));
    });
    add_handler(handlers, u"Get Folder Location", [&facts, &files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        std::u16string result_name = s.raw(p[u"result"]);
        s.variables().ensure_result_variable(result_name, s.name());
        int number = decimal(s.text(p[u"folder"]));
        s.set_result(result_name, folder_location(number, is_true(s.raw(p[u"common"])), facts, view_of(bitness)));
    });
}

}  // namespace kv::statements
