// What a statement handler sees: its parameters, read and expanded by the rules of the store,
// the variables, and the interpreter's shared services.
#pragma once

#include "script/host.h"
#include "script/variables.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::script {

class Interpreter;

class StatementContext {
public:
    StatementContext(Interpreter& interpreter, size_t index) : m_interpreter(interpreter), m_index(index) {}

    size_t index() const { return m_index; }
    const std::u16string& name() const;
    const std::u16string& identifier() const;
    const std::u16string& media_folder() const;

    std::u16string raw(int k) const;       // as written
    std::u16string text(int k) const;      // expanded
    std::u16string path(int k) const;      // expanded, then path-expanded
    std::u16string variable(int k) const;  // a variable name, bare or as a reference
    // Expanded; when a language is selected and the catalogue marks parameter k translatable,
    // first replaced by its translation.
    std::u16string translated_text(int k) const;

    Variables& variables();
    Host& host();
    Interpreter& interpreter() { return m_interpreter; }

    // Stores a result: the variable is created (upper-cased, empty) when it does not exist,
    // then assigned with the label "<statement name> Action". An empty name stores nothing.
    void set_result(std::u16string_view name, std::u16string_view value);

private:
    Interpreter& m_interpreter;
    size_t m_index;
};

using StatementHandler = std::function<void(StatementContext&)>;

// The statements carried out by registered handlers, kept by their place in the catalogue so
// that dispatch is one index per statement.
class StatementHandlers {
public:
    // Registers the handler of the catalogue statement `name` (exact, with case); throws
    // std::invalid_argument for a name the catalogue lacks.
    void add(std::u16string name, StatementHandler handler);
    const StatementHandler* find(size_t catalogue_index) const;
    // The catalogue indexes that have a handler, ascending.
    std::vector<size_t> registered() const;

private:
    std::vector<StatementHandler> m_by_index;
};

// Looks up statement texts in the translation tables of the selected language.
class Translator {
public:
    virtual ~Translator() = default;
    virtual bool language_selected() const = 0;
    // The translation of `text`, the `slot`-th translatable parameter (counted from 1, see
    // translation_slot) of the statement `identifier`, or of a text under another key of the
    // tables; `text` itself when there is none.
    virtual std::u16string translate(std::u16string_view identifier, int slot, std::u16string_view text) const = 0;
    // The translation of a dialog control's text (the dialog's caption under the dialog's own
    // name), or nothing when no language is selected or the tables have none.
    virtual std::optional<std::u16string> control_text(std::u16string_view dialog, std::u16string_view control) const {
        return std::nullopt;
    }
};

// Finds an installed copy of the product and sets the bootstrap variables.
class Bootstrap {
public:
    virtual ~Bootstrap() = default;
    virtual void run(Variables& variables) = 0;
    // Right after "MSIFILE" is set at initialization.
    virtual void after_msi_file(Variables&) {}
    // Before every statement, with the variables the script left.
    virtual void before_statement(Variables&) {}
};

}  // namespace kv::script
