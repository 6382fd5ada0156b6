// A machine and a native engine in memory for the product life cycle's tests: files, folders,
// registry values, folder protection and restart work are kept as plain data; the native
// engine keeps a journal of numbered elements and records what it was asked to do.
#pragma once

#include "base/paths.h"
#include "base/text.h"
#include "changes/lifecycle_system.h"
#include "changes/native_changes.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kv::changes::testing {

// Keeps all state in public containers that the tests read and preset directly; every path key is
// lowered and stripped of its trailing backslash, so lookups ignore case and the trailing
// backslash.
class FakeMachine : public LifecycleSystem {
public:
    // Paths compare without case; folders are kept without their trailing backslash.
    static std::u16string key(std::u16string_view path) { return lower(without_backslash(std::u16string(path))); }

    bool exists(std::u16string_view path) override { return files.count(key(path)) > 0; }
    std::optional<std::string> read(std::u16string_view path) override {
        auto found = files.find(key(path));
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
    // Writing a file also records its parent folder, so folder_exists sees folders created only by
    // writes.
    void write(std::u16string_view path, std::string_view bytes) override {
        folders.insert(key(folder_of(path)));
        files[key(path)] = std::string(bytes);
    }
    void replace(std::u16string_view from, std::u16string_view to) override {
        std::string bytes = *read(from);
        files.erase(key(from));
        write(to, bytes);
    }
    // Returns only direct children, and in lower case because the names come from the keys.
    Lines list_folder(std::u16string_view folder) override {
        Lines names;
        std::u16string prefix = key(folder) + u"\\";
        for (auto const& [path, bytes] : files)
            if (path.starts_with(prefix) && path.find(u'\\', prefix.size()) == std::u16string::npos)
                names.push_back(path.substr(prefix.size()));
        return names;
    }

    // Key and value name are lowered, so registry lookups ignore case, while the hive must match
    // exactly.
    std::optional<std::u16string> read_registry(RegistryHive hive, std::u16string_view k, std::u16string_view name) override {
        auto found = registry.find({hive, lower(k), lower(name)});
        if (found == registry.end()) return std::nullopt;
        return found->second.text;
    }
    bool write_registry(const RegistryValue& value) override {
        registry[{value.hive, lower(value.key), lower(value.name)}] = value;
        return true;
    }
    // Removes the key and every key below it in the same hive; the backslash added to the prefix
    // keeps a sibling such as key2 when key is deleted.
    void delete_registry_key(RegistryHive hive, std::u16string_view k) override {
        std::u16string gone = lower(k);
        std::erase_if(registry, [&](auto const& entry) {
            auto const& [where, value] = entry;
            return std::get<0>(where) == hive && (std::get<1>(where) == gone || std::get<1>(where).starts_with(gone + u"\\"));
        });
    }

    void delete_registry_value(RegistryHive hive, std::u16string_view k, std::u16string_view name) override {
        registry.erase({hive, lower(k), lower(name)});
    }

    bool folder_exists(std::u16string_view folder) override { return folders.count(key(folder)) > 0; }
    // Adds the folder and each parent, stopping once the key holds no backslash, so a bare drive
    // never becomes a folder entry.
    bool create_folders(std::u16string_view folder) override {
        for (std::u16string path = key(folder); !path.empty() && path.find(u'\\') != std::u16string::npos;
             path = key(folder_of(path)))
            folders.insert(path);
        return true;
    }
    void set_folder_access(std::u16string_view folder, FolderAccess access) override { protection[key(folder)] = access; }
    void set_compressed(std::u16string_view, bool) override {}
    bool copy_file(std::u16string_view from, std::u16string_view to) override {
        if (!exists(from)) return false;
        write(to, *read(from));
        return true;
    }
    // A path listed in locked cannot be deleted; deleting a path that is not present still
    // succeeds.
    bool delete_file(std::u16string_view path) override {
        if (locked.count(key(path))) return false;
        files.erase(key(path));
        return true;
    }
    // Refuses while any file or folder lies below the folder, and also returns false when the
    // folder was never recorded.
    bool remove_empty_folder(std::u16string_view folder) override {
        std::u16string prefix = key(folder) + u"\\";
        for (auto const& [path, bytes] : files)
            if (path.starts_with(prefix)) return false;
        for (auto const& path : folders)
            if (path.starts_with(prefix)) return false;
        return folders.erase(key(folder)) > 0;
    }
    // Moves every file below the old folder under the new prefix and renames the folder entry
    // itself.
    bool move_folder(std::u16string_view from, std::u16string_view to) override {
        std::u16string old_prefix = key(from) + u"\\", new_prefix = key(to) + u"\\";
        std::map<std::u16string, std::string> moved;
        for (auto it = files.begin(); it != files.end();) {
            if (it->first.starts_with(old_prefix)) {
                moved[new_prefix + it->first.substr(old_prefix.size())] = it->second;
                it = files.erase(it);
            } else {
                ++it;
            }
        }
        files.merge(moved);
        folders.erase(key(from));
        folders.insert(key(to));
        return true;
    }
    // Only recorded, so tests can check what was left for a restart.
    void delete_at_restart(std::u16string_view path) override { at_restart.push_back(key(path)); }
    std::u16string short_path(std::u16string_view path) override { return std::u16string(path); }
    std::u16string common_app_data_folder() override { return u"C:\\ProgramData\\"; }
    // Each prompt is recorded; answers are handed out first to last, and once they run out the
    // prompt acts as cancelled.
    std::optional<std::u16string> ask_for_folder(std::u16string_view prompt) override {
        prompts.emplace_back(prompt);
        if (answers.empty()) return std::nullopt;
        std::u16string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    using RegistryPlace = std::tuple<RegistryHive, std::u16string, std::u16string>;
    // Maps a path key to the file's bytes.
    std::map<std::u16string, std::string> files;
    std::set<std::u16string> folders;
    // Lets a test make delete_file fail for chosen paths.
    std::set<std::u16string> locked;  // files that cannot be deleted (a running engine)
    std::map<RegistryPlace, RegistryValue> registry;
    std::map<std::u16string, FolderAccess> protection;
    std::vector<std::u16string> at_restart;
    std::vector<std::u16string> prompts;
    Lines answers;  // folders the prompt answers with, then cancel
};

// Elements are numbers: the journal holds 1..n, this run's pending ones follow.
class RecordingNative : public NativeChanges {
public:
    // Every operation is recorded; an uninstall also undoes the whole journal newest first, and
    // only delayed install and uninstall return the preset answer, while every other operation
    // returns an empty run.
    NativeRun spool(NativeOperation operation) override {
        operations.push_back(operation);
        if (operation == NativeOperation::Uninstall) undone.insert(undone.end(), journal.rbegin(), journal.rend());
        if (operation == NativeOperation::DelayedInstall || operation == NativeOperation::Uninstall) return answer;
        return {};
    }
    // Moves this run's pending elements to the end of the journal and clears the failure flag.
    void commit() override {
        journal.insert(journal.end(), pending.begin(), pending.end());
        pending.clear();
        failures = false;
    }
    uint64_t committed_count() override { return journal.size(); }
    // Undoes the pending elements newest first, then journal entries beyond count: with journal 1,
    // 2, 3 and pending 4, roll_back_to(1) leaves journal 1 and undone 4, 3, 2.
    NativeRun roll_back_to(uint64_t count) override {
        undone.insert(undone.end(), pending.rbegin(), pending.rend());
        pending.clear();
        while (journal.size() > count) {
            undone.push_back(journal.back());
            journal.pop_back();
        }
        return {};
    }
    bool passed_over_failures() override { return failures; }
    bool journal_exists() override { return !journal.empty(); }
    // Loading and saving only leave an entry in operations_log; the journal itself is unchanged.
    void load_journal() override { operations_log.push_back(u"load"); }
    void save_journal() override { operations_log.push_back(u"save"); }

    // Adds a pending element that only commit moves into the journal.
    void change(int element) { pending.push_back(element); }

    NativeRun answer;  // what the queue and uninstall runs answer
    bool failures = false;
    // undone keeps every element in the order it was undone, across all rollbacks and uninstalls.
    std::vector<int> journal, pending, undone;
    std::vector<NativeOperation> operations;
    Lines operations_log;
};

}  // namespace kv::changes::testing
