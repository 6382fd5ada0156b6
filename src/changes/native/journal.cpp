/*
 * Keeps the undo journal as four parallel append files at one base path, and remembers which
 * elements were appended since the last commit so they can be dropped, moved to a new base or cut
 * back. append opens the files lazily: it first counts the elements already at the base, creates
 * any missing folders, records each file's size and then writes one line to each file. drop_last
 * and set_base cut the files back to those recorded sizes, while truncate_to cuts them at line
 * offsets. commit flushes the files, deletes the restore backups the run's elements name and adds
 * the run to the count at the base. That count is read once per base and adjusted on commit and
 * truncation.
 */
#include "changes/native/journal.h"

#include "base/paths.h"
#include "base/text.h"

namespace kv::changes::native {

namespace {

// Both trailing backslashes are stripped so a level and its parent compare in one form in
// missing_folder_levels, where an unchanged string stops the climb.
std::u16string parent_of(std::u16string_view folder) {
    return without_backslash(folder_of(without_backslash(std::u16string(folder))));
}

// The byte offset just past the first `count` lines (CR LF, LF or CR ends a line).
std::optional<uint64_t> offset_after_lines(const std::string& bytes, size_t count) {
    // Count 0 gives 0. For "a\r\nb\n" and count 2, the first end is the CR at 1 and skipping its
    // LF gives 3; the second end is the LF at 4, giving 5.
    size_t position = 0;
    for (size_t n = 0; n < count; ++n) {
        size_t end = bytes.find_first_of("\r\n", position);
        // When no line end is left, the rest of the bytes counts as the count-th line and ends at
        // the file's size. For "a\r\nb\n" and count 3 this gives 5; any line beyond that is an
        // error.
        if (end == std::string::npos) return n + 1 == count ? std::optional<uint64_t>(bytes.size()) : std::nullopt;
        position = end + 1;
        // CR LF counts as one line end. The bounds check lets a CR that is the last byte end a
        // line.
        if (bytes[end] == '\r' && position < bytes.size() && bytes[position] == '\n') ++position;
    }
    return position;
}

}  // namespace

// Climbs toward the root while each level is missing. For "C:\a\b\c" with only "C:\a" present it
// yields "C:\a\b\c" and then "C:\a\b", and stops at "C:\a".
std::vector<std::u16string> missing_folder_levels(NativeSystem& system, std::u16string_view folder) {
    std::vector<std::u16string> missing;
    std::u16string level = without_backslash(std::u16string(folder));
    while (!level.empty() && !system.folder_exists(level)) {
        missing.push_back(level);
        std::u16string parent = parent_of(level);
        if (parent == level || parent.size() <= 2) break;  // "C:" or a share root is never created
        level = parent;
    }
    return missing;
}

// The open append handles are released with the journal.
Journal::~Journal() { close_files(); }

// An unchanged base keeps the loaded count, the open files and the run as they are.
Status Journal::set_base(std::u16string base) {
    if (base == m_base) return Status::success();
    // The run is taken out first because append pushes each re-appended element onto m_uncommitted
    // again.
    std::vector<Uncommitted> moving = std::move(m_uncommitted);
    m_uncommitted.clear();
    // The first element's sizes are the sizes before the whole run, so one truncation per file
    // removes every element of the run.
    if (!moving.empty()) {
        // The run's elements leave the old base: cut them off there before they are appended anew.
        for (size_t f = 0; f < m_files.size(); ++f)
            if (m_files[f]) m_files[f]->truncate(moving.front().sizes_before[f]);
    }
    // The new base needs its own count, freshly opened files and its own list of created folders.
    // All of these are rebuilt lazily by the next append.
    close_files();
    m_base = std::move(base);
    m_count_at_base.reset();
    m_created_folders.clear();
    // The elements are re-appended in their original order. The first failure ends the move.
    for (const Uncommitted& u : moving)
        if (Status s = append(u.element); !s.ok()) return s;
    return Status::success();
}

void Journal::close_files() {
    for (auto& file : m_files) file.reset();
}

// The count is cached per base. If the files are out of step nothing is cached, so the next call
// reads them again.
std::optional<size_t> Journal::load_count() {
    if (!m_count_at_base) {
        JournalRead current = read();
        if (!current.error.empty()) return std::nullopt;
        // Once the files are open, read also sees this run's lines, so they are subtracted: 7
        // lines with 2 uncommitted gives 5.
        m_count_at_base = current.elements.size() - m_uncommitted.size();
    }
    return m_count_at_base;
}

std::optional<size_t> Journal::element_count() {
    auto at_base = load_count();
    if (!at_base) return std::nullopt;
    return *at_base + m_uncommitted.size();
}

// Levels are created shallowest first, the reverse of missing_folder_levels' order. A failed
// create still counts as success when the folder exists afterwards.
Status Journal::ensure_folder() {
    std::u16string folder = folder_of(m_base);
    std::vector<std::u16string> missing = missing_folder_levels(m_system, folder);
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        Status s = m_system.create_folder(*level);
        if (!s.ok() && !m_system.folder_exists(*level)) return s;
        // Inserting at the front keeps the list deepest first, so remove_files empties children
        // before their parents.
        m_created_folders.insert(m_created_folders.begin(), *level);
    }
    return Status::success();
}

Status Journal::open_files() {
    // m_files[0] stands for all four, because a failed open closes every file.
    if (m_files[0]) return Status::success();
    if (m_base.empty()) return Status::error(error_code::path_not_found, u"no journal base");
    // The count is loaded before anything is appended, so it covers only elements from earlier
    // runs. Files out of step block any append.
    if (!load_count()) return Status::error(error_code::invalid_data, from_utf8(read().error));
    if (Status s = ensure_folder(); !s.ok()) return s;
    for (size_t f = 0; f < m_files.size(); ++f) {
        Status status;
        m_files[f] = m_system.open_append(journal_file_path(m_base, JournalFile(f)), status);
        if (!m_files[f]) {
            close_files();
            // open_append may return no file with an ok status; that case is reported as
            // access_denied.
            return status.ok() ? Status::error(error_code::access_denied) : status;
        }
    }
    return Status::success();
}

Status Journal::append(const JournalElement& element) {
    // While disabled nothing is recorded, so drop_last and commit find no run element for it.
    if (!m_enabled) return Status::success();
    if (Status s = open_files(); !s.ok()) return s;
    Uncommitted entry{element, {}};
    // These sizes are the rollback points used by drop_last, set_base and the partial-write undo
    // below.
    for (size_t f = 0; f < m_files.size(); ++f) entry.sizes_before[f] = m_files[f]->size();
    std::array<std::string, 4> lines = format_element(element);
    for (size_t f = 0; f < m_files.size(); ++f) {
        Status s = m_files[f]->append(lines[f]);
        if (s.ok()) continue;
        // A partly written element would put the files out of step: take it back whole.
        for (size_t g = 0; g <= f; ++g) m_files[g]->truncate(entry.sizes_before[g]);
        return s;
    }
    m_uncommitted.push_back(std::move(entry));
    return Status::success();
}

void Journal::drop_last() {
    if (!m_enabled || m_uncommitted.empty()) return;
    const Uncommitted& last = m_uncommitted.back();
    for (size_t f = 0; f < m_files.size(); ++f)
        if (m_files[f]) m_files[f]->truncate(last.sizes_before[f]);
    // A backup nobody will restore any more goes with its element.
    const JournalElement& dropped = last.element;
    // data[1] is the backup file; an empty backup means the file did not exist, so there is
    // nothing to delete.
    if (dropped.kind == undo_kind::restore_file && dropped.data.size() >= 2 && !dropped.data[1].empty()) {
        m_system.set_file_attributes(dropped.data[1], attribute::normal);
        m_system.delete_file(dropped.data[1]);
    }
    m_uncommitted.pop_back();
}

Status Journal::commit() {
    // The first flush error returns before any backup is deleted or the run is cleared, so the run
    // stays droppable.
    for (auto& file : m_files)
        if (file)
            if (Status s = file->flush(); !s.ok()) return s;
    for (const Uncommitted& u : m_uncommitted)
        if (u.element.kind == undo_kind::restore_file && u.element.data.size() >= 2 && !u.element.data[1].empty()) {
            m_system.set_file_attributes(u.element.data[1], attribute::normal);
            m_system.delete_file(u.element.data[1]);
        }
    // When the count was never loaded, the next load_count reads the files and, with the run now
    // empty, counts every line as committed.
    if (m_count_at_base) *m_count_at_base += m_uncommitted.size();
    m_uncommitted.clear();
    return Status::success();
}

// A missing file reads as empty, so a base with no files gives zero elements and no error.
JournalRead Journal::read() {
    std::array<std::string, 4> files;
    for (size_t f = 0; f < files.size(); ++f)
        files[f] = m_system.read_file(journal_file_path(m_base, JournalFile(f))).value_or(std::string());
    ParsedJournal parsed = parse_journal(files);
    if (!parsed.error.empty()) parsed.error = "journal '" + to_utf8(m_base) + "': " + parsed.error;
    return {std::move(parsed.elements), std::move(parsed.error)};
}

Status Journal::truncate_to(size_t count) {
    // All four offsets are computed from the bytes on disk before any file is cut, so a journal
    // that is too short is left untouched.
    std::array<uint64_t, 4> offsets{};
    for (size_t f = 0; f < offsets.size(); ++f) {
        std::string bytes = m_system.read_file(journal_file_path(m_base, JournalFile(f))).value_or(std::string());
        auto offset = offset_after_lines(bytes, count);
        if (!offset) return Status::error(error_code::invalid_data, u"the journal holds fewer elements than asked for");
        offsets[f] = *offset;
    }
    if (Status s = open_files(); !s.ok()) return s;
    for (size_t f = 0; f < offsets.size(); ++f)
        if (Status s = m_files[f]->truncate(offsets[f]); !s.ok()) return s;
    // Removed elements come off the end of the run first. With 5 at the base, 3 uncommitted and
    // count 6: total 8, removed 2, the run keeps 1 and the base count becomes 5.
    size_t total = *element_count();
    size_t removed = total > count ? total - count : 0;
    size_t from_run = std::min(removed, m_uncommitted.size());
    m_uncommitted.resize(m_uncommitted.size() - from_run);
    *m_count_at_base = count - m_uncommitted.size();
    return Status::success();
}

bool Journal::files_exist() {
    for (size_t f = 0; f < k_journal_suffixes.size(); ++f)
        if (!m_system.file_exists(journal_file_path(m_base, JournalFile(f)))) return false;
    return true;
}

// Files are created only when none exists, so a partial set is not filled in and gives false.
// Create failures show up in the final files_exist check.
bool Journal::ensure_files() {
    bool any = false;
    for (size_t f = 0; f < k_journal_suffixes.size(); ++f) any |= m_system.file_exists(journal_file_path(m_base, JournalFile(f)));
    if (!any && ensure_folder().ok())
        for (size_t f = 0; f < k_journal_suffixes.size(); ++f) m_system.create_new_file(journal_file_path(m_base, JournalFile(f)));
    return files_exist();
}

// Folders are tried deepest first, so a parent that becomes empty once its child is removed goes
// too.
void Journal::remove_files() {
    close_files();
    for (size_t f = 0; f < k_journal_suffixes.size(); ++f) m_system.delete_file(journal_file_path(m_base, JournalFile(f)));
    for (const std::u16string& folder : m_created_folders)
        if (m_system.folder_is_empty(folder)) m_system.remove_folder(folder);
    m_created_folders.clear();
    m_uncommitted.clear();
    m_count_at_base = 0;
}

// The old files are deleted and the count is set to 0, so load_count does not read them again
// before the elements are appended and committed.
Status Journal::write_all(const std::vector<JournalElement>& elements) {
    close_files();
    for (size_t f = 0; f < k_journal_suffixes.size(); ++f) m_system.delete_file(journal_file_path(m_base, JournalFile(f)));
    m_uncommitted.clear();
    m_count_at_base = 0;
    for (const JournalElement& element : elements)
        if (Status s = append(element); !s.ok()) return s;
    return commit();
}

}  // namespace kv::changes::native
