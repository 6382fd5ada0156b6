// The engine's own texts that the script core shows. Their defaults are English; the language
// tables replace them when a language is loaded.
#pragma once

#include <string>
#include <string_view>

namespace kv::script {

struct EngineText {
    std::u16string runtime_error_prefix = u"Runtime error in setup script:";
    std::u16string cancelled = u"Setup cancelled";
    std::u16string wizard_word = u" Wizard";
    std::u16string percent_complete = u"% complete";
    std::u16string locate_sources = u"Please locate your original setup sources to continue operation";
    std::u16string sources_not_found = u"Original setup sources required to complete operation, sources not found";
    std::u16string confirm_cancel = u"Are you sure you want to cancel?";
    // The caption of a movie frame whose player cannot start.
    std::u16string flash_unavailable = u"Unable to play Flash movie";
    // The commands of a component tree's menu.
    std::u16string install_local = u"Will be &installed on local hard drive";
    std::u16string install_feature_local = u"&Entire feature will be installed on local hard drive";
    std::u16string feature_unavailable = u"Entire feature will be &unavailable";
};

inline constexpr std::u16string_view k_product_word = u"Korvane";

// The caption of every engine message box.
inline std::u16string wizard_caption(std::u16string_view title, bool logo, const EngineText& text) {
    if (logo) return std::u16string(title);
    if (!title.empty()) return std::u16string(title) + u" - " + std::u16string(k_product_word) + text.wizard_word;
    return std::u16string(k_product_word) + text.wizard_word;
}

}  // namespace kv::script
