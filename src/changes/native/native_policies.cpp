/*
 * Decides what the native engine does after a failed change and before a file replaces an existing
 * one, using script variables first and a prompt only when they leave the choice open. A "to all"
 * answer writes the policy variable back, so later calls in the same run skip the prompt. A cancel
 * sets ZELK_IsCancelled. In a silent run no prompt is shown: errors are passed over and recorded,
 * and overwrites take the default.
 */
#include "changes/native/native_policies.h"

#include "base/text.h"

namespace kv::changes::native {

namespace {

constexpr std::u16string_view k_error_label = u"Native Error Processor";
constexpr std::u16string_view k_overwrite_label = u"Native Overwrite Processor";

// Widens each ASCII decimal digit to one UTF-16 character, so 12 becomes u"12".
std::u16string number(uint16_t n) {
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

bool source_is_newer(const FileFacts& source, const FileFacts& target) {
    if (source.version && target.version) return *source.version > *target.version;
    if (!target.version) return source.modified && target.modified && *source.modified > *target.modified;
    return false;
}

std::u16string version_text(const std::optional<FileVersion>& version, const NativeText& text) {
    if (!version) return text.no_version;
    return number(version->major) + u"." + number(version->minor) + u"." + number(version->release) + u"." +
           number(version->build);
}

void NativeDialogs::cancel() { m.variables.set(u"ZELK_IsCancelled", u"TRUE", k_error_label); }

// Code 0 returns before any trace or prompt. Next comes the NATIVE_ERROR policy, matched
// case-insensitively as RETRY, IGNORE or ABORT, then the silent case. Any other policy value,
// empty included, reaches the prompt.
ErrorAnswer NativeDialogs::on_error(std::u16string_view message, uint32_t code) {
    if (code == error_code::success) return ErrorAnswer::Ignore;
    m.trace(u"        <NATIVE ERROR>");
    m.trace(u"          < " + std::u16string(message) + u" >");
    m.trace(u"        </NATIVE ERROR>");
    std::u16string policy = m.variables.get(u"NATIVE_ERROR");
    if (equals_ignore_case(policy, u"RETRY")) return ErrorAnswer::Retry;
    if (equals_ignore_case(policy, u"IGNORE")) return ErrorAnswer::Ignore;
    if (equals_ignore_case(policy, u"ABORT")) {
        cancel();
        return ErrorAnswer::Abort;
    }
    if (m.silent) {
        // Nobody is there to answer: the error is passed over, and kept where the script and
        // the trace reader can see it.
        m.variables.set(u"LASTERROR", message, k_error_label);
        m.trace(u"        < passed over: " + std::u16string(message) + u" >");
        m_passed_over = true;
        return ErrorAnswer::Ignore;
    }
    // The yes answers retry and the no answers ignore. The "to all" answers also fix NATIVE_ERROR
    // for the rest of the run.
    PromptAnswer answer = m.prompts.ask(PromptIcon::Error, m.caption, std::u16string(message) + u"\r\r" + m.text.try_again);
    switch (answer) {
    case PromptAnswer::YesToAll: m.variables.set(u"NATIVE_ERROR", u"RETRY", k_error_label); [[fallthrough]];
    case PromptAnswer::Yes: return ErrorAnswer::Retry;
    case PromptAnswer::NoToAll: m.variables.set(u"NATIVE_ERROR", u"IGNORE", k_error_label); [[fallthrough]];
    case PromptAnswer::No: return ErrorAnswer::Ignore;
    case PromptAnswer::Cancel: break;
    }
    // Cancel, and any answer not listed in the switch, aborts and marks the script cancelled.
    cancel();
    return ErrorAnswer::Abort;
}

// A target that does not exist is overwritten without consulting any policy. NEVER keeps the
// target even against a newer source.
OverwriteAnswer NativeDialogs::on_overwrite(std::u16string_view source, std::u16string_view target) {
    if (!m.system.file_exists(target)) return OverwriteAnswer::Overwrite;
    std::u16string policy = m.variables.get(u"NATIVE_OVERWRITE");
    if (equals_ignore_case(policy, u"NEVER")) return OverwriteAnswer::Keep;
    bool always = equals_ignore_case(policy, u"ALWAYS");
    bool older_too = is_true(m.variables.get(u"NATIVE_OVERWRITE_OLDER"));
    // ALWAYS together with NATIVE_OVERWRITE_OLDER true overwrites without comparing the files.
    // ALWAYS alone overwrites only a newer source and silently keeps an older one.
    if (always && older_too) return OverwriteAnswer::Overwrite;
    FileFacts source_facts{m.system.file_version(source), m.system.modification_time(source)};
    FileFacts target_facts{m.system.file_version(target), m.system.modification_time(target)};
    bool newer = source_is_newer(source_facts, target_facts);
    if (newer && always) return OverwriteAnswer::Overwrite;
    // Asks about a newer source when ALWAYS is not set, and about any source when older files may
    // be overwritten. An older source with NATIVE_OVERWRITE_OLDER false is kept without a prompt.
    if (newer || older_too) return ask_overwrite(source, target, source_facts, target_facts);
    return OverwriteAnswer::Keep;
}

std::u16string NativeDialogs::date_text(const std::optional<FileTime>& time) {
    return time ? m.system.format_file_time(*time) : m.text.unknown_date;
}

OverwriteAnswer NativeDialogs::ask_overwrite(std::u16string_view, std::u16string_view target, const FileFacts& source_facts,
                                             const FileFacts& target_facts) {
    // A silent run takes the prompt's default button.
    if (m.silent) return OverwriteAnswer::Overwrite;
    const NativeText& t = m.text;
    // Shows the target's version and date as the old file and the source's as the new one. A
    // missing value shows the language's fallback text.
    std::u16string text = std::u16string(target) + u"\r\r" + t.old_file_version + version_text(target_facts.version, t) +
                          u"\r" + t.old_file_date + date_text(target_facts.modified) + u"\r\r" + t.new_file_version +
                          version_text(source_facts.version, t) + u"\r" + t.new_file_date +
                          date_text(source_facts.modified) + u"\r\r" + t.overwrite_question;
    switch (m.prompts.ask(PromptIcon::Confirmation, t.overwrite_caption, text)) {
    // YesToAll sets ALWAYS, so later newer sources are overwritten without asking. NoToAll sets
    // NEVER, so every later existing target is kept.
    case PromptAnswer::YesToAll: m.variables.set(u"NATIVE_OVERWRITE", u"ALWAYS", k_overwrite_label); [[fallthrough]];
    case PromptAnswer::Yes: return OverwriteAnswer::Overwrite;
    case PromptAnswer::NoToAll: m.variables.set(u"NATIVE_OVERWRITE", u"NEVER", k_overwrite_label); [[fallthrough]];
    case PromptAnswer::No: return OverwriteAnswer::Keep;
    case PromptAnswer::Cancel: break;
    }
    cancel();
    return OverwriteAnswer::Abort;
}

}  // namespace kv::changes::native
