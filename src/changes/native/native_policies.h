// The policies and prompts of the native engine: what happens when a change fails
// ("NATIVE_ERROR") and when a file would replace an existing one ("NATIVE_OVERWRITE",
// "NATIVE_OVERWRITE_OLDER"). A prompt is shown only when the policy says to ask; a "to all"
// answer becomes the policy for the rest of the run.
#pragma once

#include "changes/native/native_system.h"
#include "changes/native/native_text.h"
#include "script/variables.h"

#include <functional>
#include <optional>
#include <string>

namespace kv::changes::native {

enum class ErrorAnswer { Retry, Ignore, Abort };
enum class OverwriteAnswer { Overwrite, Keep, Abort };

// What the overwrite comparison knows of a file.
struct FileFacts {
    std::optional<FileVersion> version;
    std::optional<FileTime> modified;
};

// The source is newer than the target: by version when both carry one; by modification time
// when the target carries none; never when only the source carries none.
bool source_is_newer(const FileFacts& source, const FileFacts& target);

// "1.2.3.4", or the text for a missing version.
std::u16string version_text(const std::optional<FileVersion>& version, const NativeText& text);

class NativeDialogs {
public:
    struct Setup {
        NativePrompts& prompts;
        NativeSystem& system;
        script::Variables& variables;
        std::function<void(std::u16string_view)> trace;
        NativeText text;
        std::u16string caption;  // the setup's caption for both prompts
        bool silent = false;
    };
    explicit NativeDialogs(Setup setup) : m(std::move(setup)) {}

    // A change failed with `code` (0: nothing to ask about, go on) and `message` describing it.
    ErrorAnswer on_error(std::u16string_view message, uint32_t code);
    // `source` would replace `target`.
    OverwriteAnswer on_overwrite(std::u16string_view source, std::u16string_view target);

    const NativeText& text() const { return m.text; }
    // A failure was passed over because nobody was there to answer (a silent run).
    bool passed_over() const { return m_passed_over; }

private:
    OverwriteAnswer ask_overwrite(std::u16string_view source, std::u16string_view target, const FileFacts& source_facts,
                                  const FileFacts& target_facts);
    std::u16string date_text(const std::optional<FileTime>& time);
    void cancel();

    Setup m;
    bool m_passed_over = false;
};

}  // namespace kv::changes::native
