// The native journal on disk: four parallel files at one base path. Every element is appended
// to all four files before the change it undoes is made, so a change is never on the machine
// without its undo; commit() forces the files to the disk and forgets the rollback backups of
// the committed elements. Elements appended since the last commit can be dropped again (an
// error the user passed over) or rolled back (the caller walks them, then truncates).
#pragma once

#include "changes/native/journal_element.h"
#include "changes/native/native_system.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::changes::native {

struct JournalRead {
    std::vector<JournalElement> elements;
    std::string error;  // empty when the files were read
};

class Journal {
public:
    explicit Journal(NativeSystem& system) : m_system(system) {}
    ~Journal();

    // Where the elements go from now on. Elements appended since the last commit move along to
    // the new base, so a run's elements stay together.
    Status set_base(std::u16string base);
    const std::u16string& base() const { return m_base; }
    // "NATIVE_LOGGING" "FALSE": nothing is written while disabled.
    void set_enabled(bool enabled) { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }

    // Appends an element to all four files (creating the base's folder and the files when
    // missing). An error leaves the files as they were.
    Status append(const JournalElement& element);
    // Removes the last element appended since the last commit; nothing when there is none.
    void drop_last();
    // Forces the files to the disk and deletes the backups the committed elements named.
    Status commit();

    // The elements at the base (those appended this run included).
    JournalRead read();
    // Elements at the base; the count known since the base was set.
    std::optional<size_t> element_count();
    // The elements that were at the base when it was set, plus those committed since.
    size_t committed_count() { return load_count().value_or(0); }
    // Cuts the files back to their first `count` elements.
    Status truncate_to(size_t count);
    // True when all four files exist at the base.
    bool files_exist();
    // Creates the four files empty when none of them exists; true when all four exist after.
    bool ensure_files();
    // Deletes the four files, and the folders the journal created for them when empty.
    void remove_files();
    // Writes elements as the whole content of the four files at the base (the journal of a
    // removed product saved back after its folder was deleted).
    Status write_all(const std::vector<JournalElement>& elements);
    // Folders created for the journal by this run, deepest first.
    const std::vector<std::u16string>& created_folders() const { return m_created_folders; }

private:
    struct Uncommitted {
        JournalElement element;
        std::array<uint64_t, 4> sizes_before{};
    };
    Status open_files();
    void close_files();
    Status ensure_folder();
    std::optional<size_t> load_count();

    NativeSystem& m_system;
    std::u16string m_base;
    bool m_enabled = true;
    std::array<std::unique_ptr<AppendFile>, 4> m_files;
    std::vector<Uncommitted> m_uncommitted;
    std::optional<size_t> m_count_at_base;  // elements found at the base before this run appended
    std::vector<std::u16string> m_created_folders;
};

// The folder levels of `folder` that do not exist yet, deepest first.
std::vector<std::u16string> missing_folder_levels(NativeSystem& system, std::u16string_view folder);

}  // namespace kv::changes::native
