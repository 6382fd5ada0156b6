// Software identification tags: a small XML file naming the product, its version and its
// publisher, left in the product folder and in the common application data folder while the
// product is installed. Written only when the setup was built with a registration identifier.
#pragma once

#include "changes/lifecycle_system.h"

#include <string>
#include <string_view>

namespace kv::changes {

struct TaggedProduct {
    std::u16string registration_id;  // the compiler variable "SWID"; empty: no tags
    bool entitlement_required = false;  // the compiler variable "SWID_ENTITLEMENT"
    std::u16string title;
    std::u16string version;
    std::u16string company;
    std::u16string product_folder;  // "TARGETDIR", with a trailing backslash
};

// The tag's content: UTF-8, CR LF lines, every value XML-escaped; version parts that are not
// numbers read as 0.
std::string tag_content(const TaggedProduct& product);

// "<registration id>_<title>.swidtag", each name made safe for a file name.
std::u16string tag_file_name(const TaggedProduct& product);

// A name with the characters Windows refuses in a file name (and control characters)
// replaced by "_", and trailing dots and blanks dropped; never empty, never "." or "..".
std::u16string safe_file_name(std::u16string_view name);

// After an installation, modification or repair: the tag in the product folder, then in the
// common folder. Nothing when either folder cannot be made.
void register_tags(const TaggedProduct& product, LifecycleSystem& system);
// At removal: both tags deleted, then the two folders removed when they are empty.
void remove_tags(const TaggedProduct& product, LifecycleSystem& system);

}  // namespace kv::changes
