// Parameter numbers taken from the statement catalogue by slot name, once, when a handler is
// registered; handlers never spell a position themselves.
#pragma once

#include "script/catalogue.h"
#include "script/statement_context.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace kv::statements {

class StatementSlots {
public:
    explicit StatementSlots(std::u16string_view statement) : m_info(script::find_statement(statement)) {
        if (!m_info) throw std::logic_error("the catalogue has no statement named as registered");
    }
    // The catalogue's spelling of the statement's name, for registration.
    std::u16string name() const { return std::u16string(m_info->name); }
    // The parameter number (from 1) of the named slot.
    int operator[](std::u16string_view slot) const {
        for (size_t i = 0; i < m_info->slots.size(); ++i)
            if (m_info->slots[i].name == slot) return int(i) + 1;
        throw std::logic_error("the catalogue entry has no slot of that name");
    }

private:
    const script::StatementInfo* m_info;
};

// Registers a handler under the catalogue's name; `handler` receives the context and the slots.
template <typename Handler>
void add_handler(script::StatementHandlers& handlers, std::u16string_view statement, Handler handler) {
    StatementSlots slots(statement);
    handlers.add(slots.name(), [slots, handler](script::StatementContext& s) { handler(s, slots); });
}

}  // namespace kv::statements
