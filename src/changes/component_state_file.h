// The component state file: the component store, the target settings and the remembered
// variables of a run, kept beside the cached engine so that a later run starts from the
// installed selection. UTF-8 text, one value per line, sections separated by lines "$".
#pragma once

#include "changes/component_store.h"
#include "script/variables.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::changes {

// A state file that cannot be read or written for a reason outside the file's content.
class StateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Redirection { Follow, Off };

// The file operations the state file needs. Paths are the engine's own; the Win32 layer may
// switch file-system redirection around them.
class StateFileSystem {
public:
    virtual ~StateFileSystem() = default;
    virtual bool exists(std::u16string_view path) = 0;
    // The file's bytes; nothing when the file does not exist. Raises StateFileError when it
    // exists and cannot be read.
    virtual std::optional<std::string> read(std::u16string_view path) = 0;
    virtual void write(std::u16string_view path, std::string_view bytes) = 0;
    // Moves `from` over `to`, replacing it.
    virtual void replace(std::u16string_view from, std::u16string_view to) = 0;
    // The names of the files in a folder, in the order the listing gives them.
    virtual Lines list_folder(std::u16string_view folder) = 0;
    virtual void set_redirection(Redirection) {}
};

// The base file helpers underneath: portable, and what the engine uses unless it needs redirection.
class DiskStateFiles : public StateFileSystem {
public:
    bool exists(std::u16string_view path) override;
    std::optional<std::string> read(std::u16string_view path) override;
    void write(std::u16string_view path, std::string_view bytes) override;
    void replace(std::u16string_view from, std::u16string_view to) override;
    Lines list_folder(std::u16string_view folder) override;
};

using Pair = std::pair<std::u16string, std::u16string>;

// Section 7: the target settings and the name/value pairs after them.
struct StateSettings {
    std::u16string target_dir;
    std::u16string all_users;
    std::u16string start_menu;
    std::u16string data_source;  // short path of the folder with the installation data, or empty
    // The remembered variables, then "ZELK64WOW" with the bitness mode, then the closing pairs.
    std::vector<Pair> variables;
};

// The file's content. A file may end after any whole section; later sections are then absent.
struct ComponentStateFile {
    int sections = 0;  // how many of sections 1 to 6 the file holds
    Lines names;
    Lines states;
    Lines deleted;
    Lines hidden;
    Lines fixed;
    Lines sizes;
    std::optional<StateSettings> settings;
};

struct ParsedStateFile {
    ComponentStateFile file;
    std::optional<std::string> damage;  // what is wrong and on which line; the file is unusable
};

// Accepts a leading byte order mark and any line break. Rejects a file cut inside a section,
// states that do not match the names, sizes that are not name/number pairs, settings cut short
// and an unknown bitness mode.
ParsedStateFile parse_component_state_file(std::string_view bytes);
// All seven sections, CR LF line breaks, no byte order mark. Raises StateFileError for an entry
// of sections 1 to 6 that no line can carry (a line break, or the separator "$" itself).
std::string write_component_state_file(const ComponentStateFile& file);

// What the state file reads from and writes to besides the store.
struct ComponentStateContext {
    TComponentStore& store;
    script::Variables& variables;
    Lines& persisted;               // variable names "Set Variable" marked to be remembered
    std::u16string& bitness_mode;   // "Win32", "x64" or "ia64"
};

inline constexpr std::u16string_view k_load_action = u"LoadComponents";

enum class SaveMode {
    Full,           // the whole file anew
    VariablesOnly,  // an existing file keeps sections 1 to 6 and the target settings
};

enum class LoadMode {
    Replace,              // the installed product at maintenance start: lists appended
    ReplaceWithoutSizes,  // an older product's data: its sizes section is dropped
    Merge,                // "Load Feature Selections": states taken over by name
};

enum class Outcome { Done, NoFile, Damaged };

struct StateFileResult {
    Outcome outcome = Outcome::NoFile;
    std::u16string path;   // the file read or written
    std::string error;     // Damaged: names the file, the line and the fault
    // Loads in the replace modes:
    std::u16string data_source;
    int64_t installed_size = 0;  // sizes of the loaded components selected and not deleted
};

// The file as the current run would write it.
ComponentStateFile capture_state(const ComponentStateContext& context, std::u16string_view data_source);

// Full mode writes through a temporary file beside the target, so a failed write keeps the old
// file. Variables-only mode does nothing without a file and leaves a damaged file untouched.
// Raises StateFileError when the file cannot be written.
StateFileResult SaveComponentStates(std::u16string_view path, SaveMode mode, const ComponentStateContext& context,
                                    StateFileSystem& files, std::u16string_view data_source = {});

// A damaged file changes nothing. In the replace modes a missing file is looked for among the
// cached setups of its folder (see find_cached_state_file).
StateFileResult LoadComponentStates(std::u16string_view path, LoadMode mode, const ComponentStateContext& context,
                                    StateFileSystem& files);

// The maintenance start: loads the installed product's file in replace mode and adds the
// selected components' sizes to the installed baseline.
StateFileResult load_installed_selection(std::u16string_view path, const ComponentStateContext& context,
                                         StateFileSystem& files, LoadMode mode = LoadMode::Replace);

// In a folder holding "qor.lib": the first "*.dat" file whose ".exe", ".res" and ".par"
// companions of the same base name exist beside it.
std::optional<std::u16string> find_cached_state_file(std::u16string_view folder, StateFileSystem& files);

}  // namespace kv::changes
