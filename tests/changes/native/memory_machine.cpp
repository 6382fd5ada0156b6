/*
 * Simulates a Windows machine in memory: folders, files and registry keys live in maps under
 * lowercase ids, so lookups ignore case while a readable spelling is kept for listings. Most
 * changing calls first pass through fault, which counts them and can fail one by position or by a
 * path fragment. Boot-time deletes and replacements are queued until restart, settings files are
 * parsed line by line through IniText, and link property, pinning, registration and security calls
 * only append text to calls. snapshot renders folders, files and keys as text so whole states can
 * be compared.
 */
#include "memory_machine.h"

#include "base/paths.h"
#include "base/text.h"

#include <algorithm>
#include <sstream>

namespace kv::changes::native::testing {

namespace {

std::u16string norm(std::u16string_view path) { return lower(without_backslash(std::u16string(path))); }

// Trailing backslashes are stripped before folder_of and again from its result, so a path ending
// in a backslash still names the same parent.
std::u16string parent(std::u16string_view path) { return without_backslash(folder_of(without_backslash(std::u16string(path)))); }

// Recursive wildcard match: '*' tries every split of the remaining name, the empty rest included,
// and '?' takes exactly one character; other characters compare without case. For a.txt against
// *.t?t, the star skips a, and .txt then matches with ? taking x.
bool matches(std::u16string_view name, std::u16string_view mask) {
    if (mask.empty()) return name.empty();
    if (mask[0] == u'*') {
        for (size_t i = 0; i <= name.size(); ++i)
            if (matches(name.substr(i), mask.substr(1))) return true;
        return false;
    }
    if (name.empty()) return false;
    if (mask[0] != u'?' && to_lower(mask[0]) != to_lower(name[0])) return false;
    return matches(name.substr(1), mask.substr(1));
}

// A path counts as under a folder when equal to it or when the folder is followed by a backslash,
// so c:\logs2 is not under c:\logs.
bool under(std::u16string_view lower_path, const std::vector<std::u16string>& folders) {
    for (const auto& folder : folders) {
        std::u16string f = norm(folder);
        if (lower_path == f || (lower_path.starts_with(f) && lower_path.size() > f.size() && lower_path[f.size()] == u'\\'))
            return true;
    }
    return false;
}

// Two lowercase digits per byte, high half first, so snapshots compare raw bytes as readable text.
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Append handle that keeps only the machine and the path and looks the file up on every call, so a
// file deleted or moved after opening gives file_not_found.
class MemoryAppendFile : public AppendFile {
public:
    MemoryAppendFile(MemoryMachine& machine, std::u16string path) : m_machine(machine), m_path(std::move(path)) {}
    // Each append is a changing call and can be failed by fault; the stored bytes are extended in
    // place.
    Status append(std::string_view bytes) override {
        if (auto f = m_machine.fault(m_path)) return *f;
        MemoryMachine::File* file = m_machine.find_file(m_path);
        if (!file) return Status::error(error_code::file_not_found);
        file->bytes.append(bytes);
        return Status::success();
    }
    // Only counted, so tests can check how often data was flushed; flushing never fails.
    Status flush() override {
        ++m_machine.flushes;
        return Status::success();
    }
    uint64_t size() override {
        MemoryMachine::File* file = m_machine.find_file(m_path);
        return file ? file->bytes.size() : 0;
    }
    // Only shrinks: a size at or beyond the current length leaves the bytes unchanged.
    Status truncate(uint64_t size) override {
        MemoryMachine::File* file = m_machine.find_file(m_path);
        if (!file) return Status::error(error_code::file_not_found);
        if (size < file->bytes.size()) file->bytes.resize(size);
        return Status::success();
    }

private:
    MemoryMachine& m_machine;
    std::u16string m_path;
};

// Holds no data; the security calls only record what was asked.
class MemorySecurity : public SavedSecurity {};

// A settings file as lines; sections and keys compare without case.
struct IniText {
    std::vector<std::u16string> lines;

    explicit IniText(const std::string& bytes) {
        for (auto& line : utf8_lines(bytes)) lines.push_back(line);
    }
    // Every line, the last included, is written with CRLF, so text without a final line break
    // gains one on rewrite.
    std::string bytes() const {
        std::string out;
        for (const auto& line : lines) out += to_utf8(line) + "\r\n";
        return out;
    }
    // Strips blanks and tabs from both ends; a line of only whitespace yields an empty string.
    static std::u16string trim(std::u16string_view t) {
        size_t a = t.find_first_not_of(u" \t"), b = t.find_last_not_of(u" \t");
        return a == std::u16string_view::npos ? std::u16string() : std::u16string(t.substr(a, b - a + 1));
    }
    // The section's header line and the line after its last line.
    std::optional<std::pair<size_t, size_t>> section(std::u16string_view name) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::u16string t = trim(lines[i]);
            // A header is a trimmed line of at least two characters wrapped in brackets, its inner
            // name trimmed and compared without case; the first matching header wins.
            if (t.size() < 2 || t.front() != u'[' || t.back() != u']') continue;
            if (!equals_ignore_case(trim(t.substr(1, t.size() - 2)), name)) continue;
            size_t end = i + 1;
            while (end < lines.size() && !trim(lines[end]).starts_with(u"[")) ++end;
            return std::pair{i, end};
        }
        return std::nullopt;
    }
    // Returns the first line in the section with an equals sign whose trimmed left side matches
    // key without case; lines without one are skipped.
    std::optional<size_t> key_line(std::u16string_view section_name, std::u16string_view key) const {
        auto s = section(section_name);
        if (!s) return std::nullopt;
        for (size_t i = s->first + 1; i < s->second; ++i) {
            size_t eq = lines[i].find(u'=');
            if (eq != std::u16string::npos && equals_ignore_case(trim(lines[i].substr(0, eq)), key)) return i;
        }
        return std::nullopt;
    }
};

}  // namespace

// The drive folder exists from the start, so files can go straight under C:.
MemoryMachine::MemoryMachine() { add_folder(u"C:"); }

void MemoryMachine::add_folder(std::u16string_view path) {
    std::u16string p = without_backslash(std::u16string(path));
    // An existing folder keeps its first spelling; this early return also ends the recursion.
    if (p.empty() || m_folders.contains(norm(p))) return;
    std::u16string up = parent(p);
    // Ancestors are added first, stopping when the parent is empty or equals the path itself.
    if (!up.empty() && up != p) add_folder(up);
    m_folders[norm(p)] = p;
}

// Test setup that bypasses fault and the held-file rules: creates missing parent folders, replaces
// any file at the path, and takes the next clock tick unless a modified time is given.
void MemoryMachine::add_file(std::u16string_view path, std::string bytes, std::optional<FileVersion> version, FileTime modified) {
    add_folder(parent(path));
    File file{std::move(bytes), attribute::normal, modified ? modified : ++m_clock, version, false};
    m_files[norm(path)] = {std::u16string(path), std::move(file)};
}

// Creates the key and each ancestor by cutting at the last backslash: Software\A\B makes ids for
// software\a\b, software\a and software, each keeping its first spelling.
void MemoryMachine::set_value(RegistryKey key, std::u16string_view name, RegistryValue value) {
    std::u16string path = key.path;
    while (true) {
        Key& k = m_keys[key_id(key, path)];
        if (k.name.empty()) k.name = path;
        size_t cut = path.rfind(u'\\');
        if (cut == std::u16string::npos) break;
        path.resize(cut);
    }
    // Values are keyed by lowercase name but keep the name as written.
    m_keys[key_id(key)].values[lower(name)] = {std::u16string(name), std::move(value)};
}

// A movable held file may still be moved and then stays held at its new path; held files can't be
// deleted or copied over either way.
void MemoryMachine::hold_open(std::u16string_view path, bool movable) { m_held[norm(path)] = movable; }
void MemoryMachine::release(std::u16string_view path) { m_held.erase(norm(path)); }

// Counts from the calls made so far: with 7 changing calls done, n = 2 fails the 9th, and only
// that one, with code.
void MemoryMachine::fail_call(int n, uint32_t code) {
    m_fail_at = m_changing_calls + n;
    m_fail_code = code;
}

// Fails every later changing call whose subject contains the fragment, ignoring case, until
// clear_faults.
void MemoryMachine::fail_matching(std::u16string fragment, uint32_t code) { m_fail_matching.emplace_back(lower(fragment), code); }

void MemoryMachine::clear_faults() {
    m_fail_at = 0;
    m_fail_matching.clear();
}

// Every changing call passes here first, so the counter grows even with no faults set; the
// positional fault is checked before the fragment faults.
std::optional<Status> MemoryMachine::fault(std::u16string_view subject) {
    ++m_changing_calls;
    if (m_changing_calls == m_fail_at) return Status::error(m_fail_code);
    for (const auto& [fragment, code] : m_fail_matching)
        if (lower(subject).find(fragment) != std::u16string::npos) return Status::error(code);
    return std::nullopt;
}

// Applies queued moves in order: an empty target deletes, a missing source is skipped, an existing
// target is overwritten. All held files are released afterwards.
void MemoryMachine::restart() {
    for (const auto& [from, to] : restart_moves) {
        auto found = m_files.find(norm(from));
        if (found == m_files.end()) continue;
        File file = found->second.second;
        m_files.erase(found);
        if (!to.empty()) m_files[norm(to)] = {to, std::move(file)};
    }
    restart_moves.clear();
    m_held.clear();
}

// Lists folders, then files with attributes and hex bytes, then keys with each value's type and
// bytes; excluded folders hide folders and files at or below them but not registry keys, and
// modification times and versions are not shown.
std::string MemoryMachine::snapshot(const std::vector<std::u16string>& excluded) const {
    std::ostringstream out;
    for (const auto& [id, path] : m_folders)
        if (!under(id, excluded)) out << "D " << to_utf8(path) << "\n";
    for (const auto& [id, entry] : m_files) {
        if (under(id, excluded)) continue;
        const File& f = entry.second;
        out << "F " << to_utf8(entry.first) << " attr=" << f.attributes << " bytes=" << hex(f.bytes) << "\n";
    }
    for (const auto& [id, key] : m_keys) {
        out << "K " << to_utf8(id) << "\n";
        for (const auto& [lower_name, value] : key.values)
            out << "V " << to_utf8(id) << " [" << to_utf8(value.first) << "] type=" << value.second.type
                << " bytes=" << hex(value.second.bytes) << "\n";
    }
    return out.str();
}

const MemoryMachine::File* MemoryMachine::file(std::u16string_view path) const {
    auto found = m_files.find(norm(path));
    return found == m_files.end() ? nullptr : &found->second.second;
}

// Mutable twin of file, for callers that change the stored bytes or attributes.
MemoryMachine::File* MemoryMachine::find_file(std::u16string_view path) {
    auto found = m_files.find(norm(path));
    return found == m_files.end() ? nullptr : &found->second.second;
}

std::optional<RegistryValue> MemoryMachine::value(const RegistryKey& key, std::u16string_view name) const {
    auto k = m_keys.find(key_id(key));
    if (k == m_keys.end()) return std::nullopt;
    auto v = k->second.values.find(lower(name));
    if (v == k->second.values.end()) return std::nullopt;
    return v->second.second;
}

bool MemoryMachine::has_key(const RegistryKey& key) const { return m_keys.contains(key_id(key)); }

std::u16string MemoryMachine::key_id(const RegistryKey& key) { return key_id(key, key.path); }

// Id form is view:root:computer:path, with computer and path lowercased; a subkey's id extends its
// parent's with a backslash, which the subkey checks below rely on.
std::u16string MemoryMachine::key_id(const RegistryKey& key, std::u16string_view path) {
    std::u16string view = key.view == RegistryView::Bits64 ? u"64" : u"32";
    return view + u":" + std::u16string(root_name(key.root)) + u":" + lower(key.computer) + u":" + lower(path);
}

bool MemoryMachine::parent_exists(std::u16string_view path) const {
    std::u16string up = parent(path);
    // A path whose parent is empty passes.
    return up.empty() || m_folders.contains(norm(up));
}

// Overwrites whatever is stored; held and read-only checks are up to the callers.
Status MemoryMachine::put_file(std::u16string_view path, File file) {
    if (!parent_exists(path)) return Status::error(error_code::path_not_found);
    m_files[norm(path)] = {std::u16string(path), std::move(file)};
    return Status::success();
}

// For example, code 5 gives System error 5.
std::u16string MemoryMachine::system_message(uint32_t code) { return u"System error " + from_utf8(std::to_string(code)) + u"."; }

bool MemoryMachine::file_exists(std::u16string_view path) { return m_files.contains(norm(path)); }
bool MemoryMachine::folder_exists(std::u16string_view path) { return m_folders.contains(norm(path)); }

std::optional<uint64_t> MemoryMachine::file_size(std::u16string_view path) {
    const File* f = file(path);
    return f ? std::optional<uint64_t>(f->bytes.size()) : std::nullopt;
}

std::optional<FileTime> MemoryMachine::modification_time(std::u16string_view path) {
    const File* f = file(path);
    return f ? std::optional<FileTime>(f->modified) : std::nullopt;
}

std::optional<FileVersion> MemoryMachine::file_version(std::u16string_view path) {
    const File* f = file(path);
    return f ? f->version : std::nullopt;
}

bool MemoryMachine::is_64bit_image(std::u16string_view path) {
    const File* f = file(path);
    return f && f->image_64bit;
}

std::optional<uint32_t> MemoryMachine::file_attributes(std::u16string_view path) {
    if (const File* f = file(path)) return f->attributes;
    // Folders exist only in m_folders, so they report just the directory attribute.
    if (folder_exists(path)) return attribute::directory;
    return std::nullopt;
}

Status MemoryMachine::set_file_attributes(std::u16string_view path, uint32_t attributes) {
    if (auto f = fault(path)) return *f;
    File* f = find_file(path);
    if (!f) return Status::error(error_code::file_not_found);
    f->attributes = attributes;
    return Status::success();
}

// Checks run in this order: fault on the target, missing source, existing target when replacing is
// off, then a held or read-only target gives access_denied. A progress callback that returns false
// cancels before anything is written; the copy keeps the source's time and version.
Status MemoryMachine::copy_file(std::u16string_view from, std::u16string_view to, ReplaceExisting replace,
                                const TransferProgress& progress) {
    if (auto f = fault(to)) return *f;
    const File* source = file(from);
    if (!source) return Status::error(error_code::file_not_found);
    if (File* target = find_file(to)) {
        if (replace == ReplaceExisting::No) return Status::error(error_code::file_exists);
        if (m_held.contains(norm(to)) || (target->attributes & attribute::read_only))
            return Status::error(error_code::access_denied);
    }
    if (progress && !progress(source->bytes.size())) return Status::error(error_code::cancelled);
    File copy = *source;
    copy.attributes = source->attributes | (source->attributes == attribute::normal ? 0 : 0);
    return put_file(to, std::move(copy));
}

// No replacing: any file or folder at the target fails. A held file moves only when held as
// movable, and the parent is checked before the erase, so put_file cannot fail after the source is
// gone.
Status MemoryMachine::move_file(std::u16string_view from, std::u16string_view to, const TransferProgress& progress) {
    if (auto f = fault(from)) return *f;
    auto found = m_files.find(norm(from));
    if (found == m_files.end()) return Status::error(error_code::file_not_found);
    if (file_exists(to) || folder_exists(to)) return Status::error(error_code::already_exists);
    auto held = m_held.find(norm(from));
    if (held != m_held.end() && !held->second) return Status::error(error_code::sharing_violation);
    if (!parent_exists(to)) return Status::error(error_code::path_not_found);
    if (progress && !progress(found->second.second.bytes.size())) return Status::error(error_code::cancelled);
    File moved = found->second.second;
    m_files.erase(found);
    if (held != m_held.end()) {
        m_held.erase(held);
        m_held[norm(to)] = true;
    }
    return put_file(to, std::move(moved));
}

// Held files fail with sharing_violation before read-only files fail with access_denied.
Status MemoryMachine::delete_file(std::u16string_view path) {
    if (auto f = fault(path)) return *f;
    auto found = m_files.find(norm(path));
    if (found == m_files.end()) return Status::error(error_code::file_not_found);
    if (m_held.contains(norm(path))) return Status::error(error_code::sharing_violation);
    if (found->second.second.attributes & attribute::read_only) return Status::error(error_code::access_denied);
    m_files.erase(found);
    return Status::success();
}

// Creates an empty file with a fresh clock tick; fails when a file or folder already sits at the
// path.
Status MemoryMachine::create_new_file(std::u16string_view path) {
    if (auto f = fault(path)) return *f;
    if (file_exists(path) || folder_exists(path)) return Status::error(error_code::file_exists);
    return put_file(path, File{{}, attribute::normal, ++m_clock, {}, false});
}

bool MemoryMachine::can_open_exclusively(std::u16string_view path) { return file_exists(path) && !m_held.contains(norm(path)); }

std::optional<std::string> MemoryMachine::read_file(std::u16string_view path) {
    const File* f = file(path);
    return f ? std::optional<std::string>(f->bytes) : std::nullopt;
}

// Opening is itself a changing call, and a missing file is created empty, failing with
// path_not_found when its folder is absent; each later append on the handle is another changing
// call.
std::unique_ptr<AppendFile> MemoryMachine::open_append(std::u16string_view path, Status& status) {
    if (auto f = fault(path)) {
        status = *f;
        return nullptr;
    }
    if (!file_exists(path)) {
        status = put_file(path, File{{}, attribute::normal, ++m_clock, {}, false});
        if (!status.ok()) return nullptr;
    }
    status = Status::success();
    return std::make_unique<MemoryAppendFile>(*this, std::u16string(path));
}

// Unlike add_folder, makes one level only: the parent must already exist.
Status MemoryMachine::create_folder(std::u16string_view path) {
    if (auto f = fault(path)) return *f;
    if (folder_exists(path) || file_exists(path)) return Status::error(error_code::already_exists);
    if (!parent_exists(path)) return Status::error(error_code::path_not_found);
    m_folders[norm(path)] = without_backslash(std::u16string(path));
    return Status::success();
}

Status MemoryMachine::remove_folder(std::u16string_view path) {
    if (auto f = fault(path)) return *f;
    if (!folder_exists(path)) return Status::error(error_code::file_not_found);
    if (!folder_is_empty(path)) return Status::error(error_code::dir_not_empty);
    m_folders.erase(norm(path));
    return Status::success();
}

// Matches ids under norm(path) plus a backslash, so c:\ab does not make c:\a non-empty.
bool MemoryMachine::folder_is_empty(std::u16string_view path) {
    std::u16string prefix = norm(path) + u"\\";
    auto inside = [&](const std::u16string& id) { return id.starts_with(prefix); };
    return std::none_of(m_files.begin(), m_files.end(), [&](auto& e) { return inside(e.first); }) &&
           std::none_of(m_folders.begin(), m_folders.end(), [&](auto& e) { return inside(e.first); });
}

// Files come first, then subfolders, each compared with mask by name only; folders report size 0
// and the folder itself is left out.
std::vector<FolderEntry> MemoryMachine::list_folder(std::u16string_view folder, std::u16string_view mask) {
    std::vector<FolderEntry> entries;
    std::u16string dir = norm(folder);
    for (const auto& [id, entry] : m_files)
        if (parent(id) == dir && matches(file_name_of(entry.first), mask))
            entries.push_back({file_name_of(entry.first), false, entry.second.bytes.size()});
    for (const auto& [id, path] : m_folders)
        if (id != dir && parent(id) == dir && matches(file_name_of(path), mask)) entries.push_back({file_name_of(path), true, 0});
    return entries;
}

// Nothing changes until restart; an empty target marks the entry as a delete.
Status MemoryMachine::delete_at_restart(std::u16string_view path) {
    if (auto f = fault(path)) return *f;
    restart_moves.emplace_back(std::u16string(path), u"");
    return Status::success();
}

Status MemoryMachine::replace_at_restart(std::u16string_view from, std::u16string_view to) {
    if (auto f = fault(from)) return *f;
    restart_moves.emplace_back(std::u16string(from), std::u16string(to));
    return Status::success();
}

bool MemoryMachine::key_exists(const RegistryKey& key) { return m_keys.contains(key_id(key)); }

// A missing key counts as empty; otherwise it needs no values and no subkey ids under its prefix.
bool MemoryMachine::key_is_empty(const RegistryKey& key) {
    auto found = m_keys.find(key_id(key));
    if (found == m_keys.end()) return true;
    if (!found->second.values.empty()) return false;
    std::u16string prefix = key_id(key) + u"\\";
    return std::none_of(m_keys.begin(), m_keys.end(), [&](auto& e) { return e.first.starts_with(prefix); });
}

// Reads are not changing calls and never fault; only an empty computer or \\HOST reaches the
// stored keys.
std::optional<RegistryValue> MemoryMachine::read_value(const RegistryKey& key, std::u16string_view name, Status& status) {
    status = Status::success();
    if (!key.computer.empty() && key.computer != u"\\\\HOST") {
        status = Status::error(53);  // the network path was not found
        return std::nullopt;
    }
    return value(key, name);
}

Status MemoryMachine::write_value(const RegistryKey& key, std::u16string_view name, const RegistryValue& value) {
    // The fault subject is the key path joined to the value name, so fail_matching can target one
    // value.
    if (auto f = fault(key.path + u"\\" + std::u16string(name))) return *f;
    set_value(key, name, value);
    return Status::success();
}

Status MemoryMachine::delete_value(const RegistryKey& key, std::u16string_view name) {
    if (auto f = fault(key.path + u"\\" + std::u16string(name))) return *f;
    auto k = m_keys.find(key_id(key));
    // A missing key and a missing value both give file_not_found.
    if (k == m_keys.end() || !k->second.values.erase(lower(name))) return Status::error(error_code::file_not_found);
    return Status::success();
}

Status MemoryMachine::delete_key(const RegistryKey& key) {
    if (auto f = fault(key.path)) return *f;
    if (!key_exists(key)) return Status::error(error_code::file_not_found);
    std::u16string prefix = key_id(key) + u"\\";
    // A key with subkeys is refused; delete_key_tree removes those.
    if (std::any_of(m_keys.begin(), m_keys.end(), [&](auto& e) { return e.first.starts_with(prefix); }))
        return Status::error(error_code::access_denied);
    m_keys.erase(key_id(key));
    return Status::success();
}

Status MemoryMachine::delete_key_tree(const RegistryKey& key) {
    if (auto f = fault(key.path)) return *f;
    std::u16string id = key_id(key), prefix = id + u"\\";
    // Removes the key and every descendant, and succeeds even when nothing matched.
    std::erase_if(m_keys, [&](auto& e) { return e.first == id || e.first.starts_with(prefix); });
    return Status::success();
}

// A missing file or key gives an empty string; the value is everything after the first equals
// sign, trimmed.
std::u16string MemoryMachine::read_ini(std::u16string_view file_path, std::u16string_view section, std::u16string_view key) {
    const File* f = file(file_path);
    if (!f) return {};
    IniText ini(f->bytes);
    auto line = ini.key_line(section, key);
    if (!line) return {};
    const std::u16string& text = ini.lines[*line];
    return IniText::trim(text.substr(text.find(u'=') + 1));
}

bool MemoryMachine::ini_key_exists(std::u16string_view file_path, std::u16string_view section, std::u16string_view key) {
    const File* f = file(file_path);
    return f && IniText(f->bytes).key_line(section, key).has_value();
}

Status MemoryMachine::write_ini(std::u16string_view file_path, std::u16string_view section, std::u16string_view key,
                                std::u16string_view value) {
    if (auto f = fault(file_path)) return *f;
    File* f = find_file(file_path);
    IniText ini(f ? f->bytes : std::string());
    std::u16string line = std::u16string(key) + u"=" + std::u16string(value);
    // Three cases: an existing key line is replaced, a known section gains the line just before
    // its end, otherwise a new section is appended. With lines [S], A=1, [T], writing B=2 in S
    // puts B=2 before [T].
    if (auto at = ini.key_line(section, key)) {
        ini.lines[*at] = line;
    } else if (auto s = ini.section(section)) {
        ini.lines.insert(ini.lines.begin() + s->second, line);
    } else {
        ini.lines.push_back(u"[" + std::u16string(section) + u"]");
        ini.lines.push_back(line);
    }
    if (f) {
        f->bytes = ini.bytes();
        return Status::success();
    }
    // A missing file is created, which fails when its folder is absent.
    return put_file(file_path, File{ini.bytes(), attribute::normal, ++m_clock, {}, false});
}

Status MemoryMachine::delete_ini_key(std::u16string_view file_path, std::u16string_view section, std::u16string_view key) {
    if (auto f = fault(file_path)) return *f;
    File* f = find_file(file_path);
    // A missing file counts as success; otherwise the file is rewritten even when the key was
    // absent, which normalizes its line endings.
    if (!f) return Status::success();
    IniText ini(f->bytes);
    if (auto at = ini.key_line(section, key)) ini.lines.erase(ini.lines.begin() + *at);
    f->bytes = ini.bytes();
    return Status::success();
}

Status MemoryMachine::create_shell_link(const ShellLink& link) {
    if (auto f = fault(link.link_file)) return *f;
    // The link is stored as readable key=value text so tests can read back every field.
    std::u16string content = u"target=" + link.target + u";args=" + link.arguments + u";dir=" + link.working_folder +
                             u";icon=" + link.icon_file + u"," + from_utf8(std::to_string(link.icon_index)) +
                             u";show=" + from_utf8(std::to_string(link.show_command)) + u";desc=" + link.description;
    return put_file(link.link_file, File{to_utf8(content), attribute::normal, ++m_clock, {}, false});
}

Status MemoryMachine::set_link_property(std::u16string_view link_file, LinkProperty property, std::u16string_view text,
                                        uint32_t number) {
    // Only recorded; not a changing call, so faults never reach it.
    calls.push_back(u"property " + std::u16string(link_file) + u" " + from_utf8(std::to_string(int(property))) + u" " +
                    std::u16string(text) + u" " + from_utf8(std::to_string(number)));
    return Status::success();
}

bool MemoryMachine::pin(std::u16string_view link_file, PinPlace place, PinAction action, std::u16string_view target) {
    // Indexed by the enum's integer value, so this order has to match PinPlace's.
    static constexpr std::u16string_view places[] = {u"taskbar", u"startmenu", u"startscreen"};
    calls.push_back(std::u16string(action == PinAction::Pin ? u"pin " : u"unpin ") + std::u16string(places[int(place)]) + u" " +
                    std::u16string(link_file) + u" " + std::u16string(target));
    return true;
}

Status MemoryMachine::register_file(std::u16string_view file_path, Registration registration) {
    if (auto f = fault(file_path)) return *f;
    // The fault is checked first, so a failed registration leaves no record.
    calls.push_back(std::u16string(registration == Registration::Register ? u"register " : u"unregister ") +
                    std::u16string(file_path));
    return Status::success();
}

std::u16string MemoryMachine::new_guid() {
    // Counter-based and predictable: the first call returns
    // {00000001-0000-0000-0000-000000000000}.
    std::u16string n = from_utf8(std::to_string(++m_guids));
    return u"{0000000" + n + u"-0000-0000-0000-000000000000}";
}

// Renders a time as t followed by its number, so 42 gives t42.
std::u16string MemoryMachine::format_file_time(FileTime time) { return u"t" + from_utf8(std::to_string(time)); }

SecurityRead MemoryMachine::read_security(const SecuredObject& object) {
    calls.push_back(u"read security " + (object.type == SecuredObject::Type::File ? object.file : object.key.path));
    // Returns an empty MemorySecurity, which restore_security accepts without looking at it.
    return {Status::success(), std::make_unique<MemorySecurity>()};
}

Status MemoryMachine::take_over(const SecuredObject& object, TakeOver how) {
    calls.push_back(std::u16string(how == TakeOver::OwnershipOnly ? u"take ownership " : u"take over ") +
                    (object.type == SecuredObject::Type::File ? object.file : object.key.path));
    return Status::success();
}

Status MemoryMachine::restore_security(const SecuredObject& object, const SavedSecurity&) {
    calls.push_back(u"restore security " + (object.type == SecuredObject::Type::File ? object.file : object.key.path));
    return Status::success();
}

}  // namespace kv::changes::native::testing
