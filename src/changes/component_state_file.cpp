/*
 * Reads and writes the component state file and moves its content between the file, the component
 * store and the script variables. Parsing splits the text into lines, fills sections 1 to 6 in
 * turn at each "$" line, checks their shapes, and reads the remaining lines as settings; writing
 * emits the same layout with CR LF breaks. Both saving paths write through a temporary file: one
 * captures the whole current state, the other rewrites only the variable pairs of an existing,
 * undamaged file. Loading either appends the file's lists to the store (replace modes) or takes
 * states and marks over by name (merge), and the replace modes can fall back to a cached setup's
 * file.
 */
#include "changes/component_state_file.h"

#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"

#include <algorithm>
#include <array>

namespace kv::changes {

namespace {

constexpr std::u16string_view k_separator = u"$";
constexpr std::u16string_view k_bitness_name = u"ZELK64WOW";
constexpr std::array<std::u16string_view, 3> k_bitness_modes = {u"Win32", u"x64", u"ia64"};
constexpr std::array<const char*, 6> k_section_names = {"component names", "component states", "deleted names",
                                                        "hidden names",    "fixed names",      "sizes"};

// Lines as a string list reads them: CR LF, CR or LF end a line; a final break adds no line.
Lines split_lines(std::u16string_view text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // A CR directly followed by LF is one break, while a lone CR or LF is one each; "a\r\r\nb"
        // gives "a", "", "b".
        start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    return lines;
}

std::string damage_at(size_t line, const std::string& reason) {
    return "line " + std::to_string(line) + ": " + reason;
}

Lines* section_list(ComponentStateFile& file, int index) {
    switch (index) {
    case 0: return &file.names;
    case 1: return &file.states;
    case 2: return &file.deleted;
    case 3: return &file.hidden;
    case 4: return &file.fixed;
    default: return &file.sizes;
    }
}

// A file with no whole section passes, one ending after the names fails, from two sections on
// states must match names in count, and from six on sizes must be name/number pairs.
std::optional<std::string> check_sections(const ComponentStateFile& file, size_t sizes_line) {
    if (file.sections == 1) return "the component states are missing";
    if (file.sections >= 2 && file.states.size() != file.names.size())
        return std::to_string(file.names.size()) + " component names but " + std::to_string(file.states.size()) +
               " states";
    if (file.sections < 6) return std::nullopt;
    if (file.sizes.size() % 2 != 0) return "the sizes section ends with a name without its size";
    // Odd positions hold the sizes; sizes_line is the 1-based line of the first sizes entry, so
    // entry i sits on line sizes_line + i.
    for (size_t i = 1; i < file.sizes.size(); i += 2)
        if (!parse_int64(file.sizes[i]))
            return damage_at(sizes_line + i, "size '" + to_utf8(file.sizes[i]) + "' is not a number");
    return std::nullopt;
}

std::optional<std::string> parse_settings(const Lines& lines, size_t first, size_t first_line, StateSettings& out) {
    size_t count = lines.size() - first;
    if (count < 4) return "the settings end after " + std::to_string(count) + " of their four leading lines";
    out.target_dir = lines[first];
    out.all_users = lines[first + 1];
    out.start_menu = lines[first + 2];
    out.data_source = lines[first + 3];
    for (size_t i = first + 4; i < lines.size(); i += 2) {
        size_t line = first_line + (i - first);
        if (i + 1 == lines.size()) return damage_at(line, "variable '" + to_utf8(lines[i]) + "' has no value line");
        if (equals_ignore_case(lines[i], k_bitness_name) &&
            std::find(k_bitness_modes.begin(), k_bitness_modes.end(), lines[i + 1]) == k_bitness_modes.end())
            return damage_at(line + 1, "unknown bitness mode '" + to_utf8(lines[i + 1]) + "'");
        out.variables.emplace_back(lines[i], lines[i + 1]);
    }
    return std::nullopt;
}

// Line breaks inside values would shift every later line; they travel as the token instead.
std::u16string value_line(std::u16string_view value) {
    // CR LF is replaced first so that it becomes one token, not two.
    std::u16string text = replace_all(value, u"\r\n", u"$NEWLINE$");
    text = replace_all(text, u"\r", u"$NEWLINE$");
    return replace_all(text, u"\n", u"$NEWLINE$");
}

void append_line(std::u16string& out, std::u16string_view line) {
    out += line;
    out += u"\r\n";
}

void append_section(std::u16string& out, const Lines& lines, int index) {
    for (auto const& line : lines) {
        // The separator or an embedded break would read back as a section end or an extra line, so
        // such an entry raises instead of being written.
        if (line == k_separator || line.find_first_of(u"\r\n") != std::u16string::npos)
            throw StateFileError(std::string("cannot write the ") + k_section_names[static_cast<size_t>(index)] +
                                 " of a component state file: the entry '" + to_utf8(line) +
                                 "' does not fit on one line");
        append_line(out, line);
    }
    append_line(out, k_separator);
}

std::string damaged_message(std::u16string_view path, const std::string& damage) {
    return "component state file '" + to_utf8(path) + "' is damaged: " + damage;
}

bool is_bitness_pair(const Pair& pair) { return equals_ignore_case(pair.first, k_bitness_name); }

void apply_settings(const StateSettings& settings, const ComponentStateContext& context) {
    script::Variables& vars = context.variables;
    // Only these three leading settings become variables; data_source is left to the caller.
    vars.set(u"TARGETDIR", settings.target_dir, k_load_action);
    vars.set(u"ALLUSERS", settings.all_users, k_load_action);
    vars.set(u"STARTMENU", settings.start_menu, k_load_action);
    // The two pairs after the bitness mode are engine policy, not remembered variables.
    int closing_pairs = 0;
    // The bitness pair only sets the context's mode. The two pairs after it are set as variables
    // but not remembered, and any other non-empty name is added to persisted once, ignoring case.
    for (auto const& pair : settings.variables) {
        if (is_bitness_pair(pair)) {
            context.bitness_mode = pair.second;
            closing_pairs = 2;
            continue;
        }
        vars.set(pair.first, pair.second, k_load_action);
        if (closing_pairs > 0) {
            --closing_pairs;
            continue;
        }
        auto known = [&](const std::u16string& name) { return equals_ignore_case(name, pair.first); };
        if (!pair.first.empty() && std::none_of(context.persisted.begin(), context.persisted.end(), known))
            context.persisted.push_back(pair.first);
    }
}

// Each name counts only at its first occurrence in the file, ignoring case, when is_true accepts
// its state and the store does not mark it deleted. Its size comes from the store, which in
// Replace mode already holds the file's own sizes.
int64_t selected_size(const ComponentStateFile& file, const TComponentStore& store) {
    int64_t total = 0;
    // With fewer than two sections states is empty, so the total is 0.
    for (size_t i = 0; i < file.names.size() && i < file.states.size(); ++i) {
        auto same = [&](const std::u16string& name) { return equals_ignore_case(name, file.names[i]); };
        bool repeated = std::any_of(file.names.begin(), file.names.begin() + static_cast<std::ptrdiff_t>(i), same);
        if (!repeated && is_true(file.states[i]) && !store.is_deleted(file.names[i]))
            total += store.GetComponentSize(file.names[i]);
    }
    return total;
}

void apply_replace(const ComponentStateFile& file, LoadMode mode, const ComponentStateContext& context,
                   StateFileResult& result) {
    TComponentStore& store = context.store;
    using Mark = TComponentStore::Mark;
    // A list the file does not hold leaves the store's list unchanged; sizes are taken in Replace
    // but not in ReplaceWithoutSizes.
    if (file.sections >= 2) store.append_components(file.names, file.states);
    if (file.sections >= 3) store.append_marked(Mark::Deleted, file.deleted);
    if (file.sections >= 4) store.append_marked(Mark::Hidden, file.hidden);
    if (file.sections >= 5) store.append_marked(Mark::Fixed, file.fixed);
    if (file.sections >= 6 && mode == LoadMode::Replace) store.append_sizes(file.sizes);
    if (file.settings) {
        apply_settings(*file.settings, context);
        result.data_source = file.settings->data_source;
    }
    result.installed_size = selected_size(file, store);
}

void apply_merge(const ComponentStateFile& file, const ComponentStateContext& context) {
    TComponentStore& store = context.store;
    using Mark = TComponentStore::Mark;
    // Merge never touches sizes and leaves data_source and installed_size empty in the result.
    if (file.sections >= 2) store.take_states(file.names, file.states);
    if (file.sections >= 3) store.replace_marked(Mark::Deleted, file.deleted);
    if (file.sections >= 4) store.replace_marked(Mark::Hidden, file.hidden);
    if (file.sections >= 5) store.replace_marked(Mark::Fixed, file.fixed);
    if (file.settings) apply_settings(*file.settings, context);
}

bool ends_with_ignore_case(std::u16string_view text, std::u16string_view tail) {
    return text.size() >= tail.size() && equals_ignore_case(text.substr(text.size() - tail.size()), tail);
}

std::vector<Pair> current_variables(const ComponentStateContext& context) {
    const script::Variables& vars = context.variables;
    std::vector<Pair> pairs;
    // The remembered names come in order, then the bitness pair, then the two closing pairs that
    // apply_settings keeps out of persisted on the next load.
    for (auto const& name : context.persisted) pairs.emplace_back(name, vars.get(name));
    pairs.emplace_back(k_bitness_name, context.bitness_mode);
    pairs.emplace_back(u"OVERRIDECACHE", vars.get(u"OVERRIDECACHE"));
    pairs.emplace_back(u"NATIVE_ENGINE", vars.get(u"NATIVE_ENGINE"));
    return pairs;
}

// Written beside the target first, so that a failed write leaves the old file whole.
void write_through_temporary(std::u16string_view path, const ComponentStateFile& file, StateFileSystem& files) {
    // For a target "x.dat" the bytes first go to "x.dat.dat", which then replaces the target.
    std::u16string temporary = std::u16string(path) + u".dat";
    files.write(temporary, write_component_state_file(file));
    files.replace(temporary, path);
}

}  // namespace

ParsedStateFile parse_component_state_file(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    Lines lines = split_lines(from_utf8(bytes));
    ParsedStateFile parsed;
    ComponentStateFile& file = parsed.file;
    size_t i = 0;
    size_t sizes_line = 0;
    // The loop stops at the sixth separator, leaving i at the first settings line; each earlier
    // line either advances the section or joins the current one.
    for (; i < lines.size() && file.sections < 6; ++i) {
        // This keeps the 1-based number of the first line after the fifth separator, where the
        // sizes entries start.
        if (file.sections == 5 && sizes_line == 0) sizes_line = i + 1;
        if (lines[i] == k_separator)
            ++file.sections;
        else
            section_list(file, file.sections)->push_back(lines[i]);
    }
    // A file may stop right after a separator; stopping with entries of an unclosed section, such
    // as names without their closing "$", is damage.
    if (file.sections < 6 && !section_list(file, file.sections)->empty()) {
        parsed.damage = damage_at(lines.size(), std::string("the file ends inside the ") +
                                                    k_section_names[static_cast<size_t>(file.sections)]);
        return parsed;
    }
    if ((parsed.damage = check_sections(file, sizes_line))) return parsed;
    // Without lines after the sixth separator the settings stay absent, which only variables-only
    // saving rejects.
    if (i < lines.size()) {
        StateSettings settings;
        if ((parsed.damage = parse_settings(lines, i, i + 1, settings))) return parsed;
        file.settings = std::move(settings);
    }
    return parsed;
}

std::string write_component_state_file(const ComponentStateFile& file) {
    std::u16string out;
    append_section(out, file.names, 0);
    append_section(out, file.states, 1);
    append_section(out, file.deleted, 2);
    append_section(out, file.hidden, 3);
    append_section(out, file.fixed, 4);
    append_section(out, file.sizes, 5);
    // All six sections are written whatever file.sections says, and missing settings become four
    // empty leading lines, so the file reads back with settings.
    StateSettings settings = file.settings.value_or(StateSettings{});
    for (auto const& value : {settings.target_dir, settings.all_users, settings.start_menu, settings.data_source})
        append_line(out, value_line(value));
    for (auto const& [name, value] : settings.variables) {
        append_line(out, value_line(name));
        append_line(out, value_line(value));
    }
    return to_utf8(out);
}

ComponentStateFile capture_state(const ComponentStateContext& context, std::u16string_view data_source) {
    const TComponentStore& store = context.store;
    const script::Variables& vars = context.variables;
    ComponentStateFile file;
    file.sections = 6;
    file.names = store.names();
    file.states = store.states();
    // Padding or cutting states to the count of names lets the written file pass the count check.
    file.states.resize(file.names.size());
    file.deleted = store.deleted();
    file.hidden = store.hidden();
    file.fixed = store.fixed();
    file.sizes = store.sizes();
    file.settings = StateSettings{vars.get(u"TARGETDIR"), vars.get(u"ALLUSERS"), vars.get(u"STARTMENU"),
                                  std::u16string(data_source), current_variables(context)};
    return file;
}

StateFileResult SaveComponentStates(std::u16string_view path, SaveMode mode, const ComponentStateContext& context,
                                    StateFileSystem& files, std::u16string_view data_source) {
    StateFileResult result;
    result.path = path;
    if (mode == SaveMode::Full) {
        write_through_temporary(path, capture_state(context, data_source), files);
        result.outcome = Outcome::Done;
        return result;
    }
    std::optional<std::string> bytes = files.read(path);
    // Without a file the result stays NoFile and nothing is written.
    if (!bytes) return result;
    ParsedStateFile parsed = parse_component_state_file(*bytes);
    // Variables-only saving keeps the file's target settings, so a file without them counts as
    // damaged and is left as it is.
    if (!parsed.damage && !parsed.file.settings) parsed.damage = "the file ends before its settings";
    if (parsed.damage) {
        result.outcome = Outcome::Damaged;
        result.error = damaged_message(path, *parsed.damage);
        return result;
    }
    // Only the variable pairs change; sections 1 to 6 and the four leading lines are written back
    // as read.
    parsed.file.settings->variables = current_variables(context);
    write_through_temporary(path, parsed.file, files);
    result.outcome = Outcome::Done;
    return result;
}

StateFileResult LoadComponentStates(std::u16string_view path, LoadMode mode, const ComponentStateContext& context,
                                    StateFileSystem& files) {
    StateFileResult result;
    result.path = path;
    std::optional<std::string> bytes = files.read(path);
    // Only the replace modes fall back to a cached setup's file, and the result then names that
    // file.
    if (!bytes && mode != LoadMode::Merge) {
        std::optional<std::u16string> cached = find_cached_state_file(folder_of(path), files);
        if (!cached) return result;
        result.path = *cached;
        bytes = files.read(*cached);
    }
    if (!bytes) return result;
    ParsedStateFile parsed = parse_component_state_file(*bytes);
    if (parsed.damage) {
        result.outcome = Outcome::Damaged;
        result.error = damaged_message(result.path, *parsed.damage);
        return result;
    }
    if (mode == LoadMode::Merge)
        apply_merge(parsed.file, context);
    else
        apply_replace(parsed.file, mode, context, result);
    result.outcome = Outcome::Done;
    return result;
}

StateFileResult load_installed_selection(std::u16string_view path, const ComponentStateContext& context,
                                         StateFileSystem& files, LoadMode mode) {
    StateFileResult result = LoadComponentStates(path, mode, context, files);
    // The baseline grows only after a completed load; a merge adds nothing, since it leaves
    // installed_size at 0.
    if (result.outcome == Outcome::Done)
        context.store.set_installed_baseline(context.store.installed_baseline() + result.installed_size);
    return result;
}

std::optional<std::u16string> find_cached_state_file(std::u16string_view folder, StateFileSystem& files) {
    std::u16string base_folder(folder);
    if (!files.exists(base_folder + u"qor.lib")) return std::nullopt;
    for (auto const& name : files.list_folder(folder)) {
        if (!ends_with_ignore_case(name, u".dat")) continue;
        // Dropping the four characters of ".dat" from "setup.dat" looks for setup.exe, setup.res
        // and setup.par; the first listed name with all three wins.
        std::u16string base = base_folder + name.substr(0, name.size() - 4);
        if (files.exists(base + u".exe") && files.exists(base + u".res") && files.exists(base + u".par"))
            return base_folder + name;
    }
    return std::nullopt;
}

}  // namespace kv::changes
