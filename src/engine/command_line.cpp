/*
 * Turns the process command line into the engine's settings. split_arguments breaks the line into
 * arguments, with quotes grouping. parse_command_line checks each argument against the switches,
 * the path options and NAME=VALUE assignments. text_after_program separately keeps the raw text
 * after the program path, exactly as it was given.
 */
#include "engine/command_line.h"

#include "base/text.h"

namespace kv::engine {

namespace {

bool is_blank(char16_t c) { return c <= u' '; }

// Everything after the program path: a quoted path ends after its closing quote and the
// character after it; an unquoted one at its first blank.
std::u16string text_after_program(std::u16string_view line) {
    if (line.starts_with(u'"')) {
        size_t close = line.find(u'"', 1);
        // Two characters are skipped after the opening quote's partner, the closing quote and the
        // one after it, normally a blank: "\"a.exe\" /s" gives "/s", and "\"a.exe\"" alone gives
        // nothing.
        if (close == std::u16string_view::npos || close + 2 > line.size()) return {};
        return std::u16string(line.substr(close + 2));
    }
    size_t space = line.find(u' ');
    return space == std::u16string_view::npos ? std::u16string() : std::u16string(line.substr(space + 1));
}

bool is_switch(std::u16string_view argument, std::u16string_view name) {
    return argument.size() == name.size() + 1 && (argument[0] == u'/' || argument[0] == u'-') &&
           equals_ignore_case(argument.substr(1), name);
}

bool contains(std::u16string_view argument, std::u16string_view marker) {
    return find_ignore_case(argument, marker) != std::u16string_view::npos;
}

// The path of a path option: the argument lower-cased without its first three characters.
std::u16string option_value(std::u16string_view argument) {
    return argument.size() <= 3 ? std::u16string() : lower(argument.substr(3));
}

}  // namespace

std::vector<std::u16string> split_arguments(std::u16string_view line) {
    std::vector<std::u16string> arguments;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size()) break;
        std::u16string argument;
        bool quoted = false;
        // A quote toggles grouping and is dropped, so blanks inside quotes stay in the argument:
        // a"b c"d becomes the single argument "ab cd".
        for (; i < line.size() && (quoted || !is_blank(line[i])); ++i) {
            if (line[i] == u'"') quoted = !quoted;
            else argument.push_back(line[i]);
        }
        arguments.push_back(std::move(argument));
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

CommandLine parse_command_line(std::u16string_view line) {
    CommandLine result;
    result.text = text_after_program(line);
    for (auto const& argument : split_arguments(line)) {
        // Switches must match in full length and are tested apart from the options below, so "/s"
        // sets silent but "/silent" does not.
        if (is_switch(argument, u"s") || is_switch(argument, u"qn")) result.silent = true;
        if (is_switch(argument, u"update") || is_switch(argument, u"updatesetup")) result.no_splash = true;
        if (contains(argument, u"/g=")) {
            // Markers are found anywhere in an argument without regard to case, but the value
            // always starts at its fourth character; the first group policy option counts, while a
            // later option of any other kind replaces an earlier one.
            if (result.group_policy_path.empty()) result.group_policy_path = option_value(argument);
        } else if (contains(argument, u"/m=")) {
            result.package_path = option_value(argument);
        } else if (contains(argument, u"/l=") || contains(argument, u"-l=")) {
            result.trace_log_path = option_value(argument);
        } else if (contains(argument, u"/lv=") || contains(argument, u"-lv=")) {
            // The verbose trace: the same log, also following statements and assignments.
            result.trace_log_path = argument.size() <= 4 ? std::u16string() : lower(argument.substr(4));
            result.verbose_trace = true;
        } else if (contains(argument, u"/p=") || contains(argument, u"-p=")) {
            result.source_path = option_value(argument);
        } else if (!argument.starts_with(u'/') && !argument.starts_with(u'-')) {
            // The split is at the first equals sign, so NAME=a=b assigns "a=b" to NAME; the name
            // is upper-cased and the value is kept as written.
            size_t equals = argument.find(u'=');
            if (equals != std::u16string::npos)
                result.assignments.emplace_back(upper(argument.substr(0, equals)), argument.substr(equals + 1));
        }
    }
    return result;
}

}  // namespace kv::engine
