// The texts binding gives controls: templates expanded from the variables, the values of bound
// variables, the default texts of edit fields and the caption suffix of the dialog.
#pragma once

#include "script/variables.h"
#include "wizard/dialog_layer.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv::wizard {

// The value of the variable a control is bound to (its hint, bare or as a reference),
// expanded; nothing when the hint is empty or the variable does not exist.
std::optional<std::u16string> read_binding(const script::Variables& variables, std::u16string_view hint);

// The control's text: its template (the text it had when first bound in this run) expanded.
std::u16string expand_template(BindContext& context, std::u16string_view dialog, std::u16string_view control,
                               std::u16string_view current);
// As expand_template without the expansion: edit fields keep their design text as written.
std::u16string template_of(BindContext& context, std::u16string_view dialog, std::u16string_view control,
                           std::u16string_view current);

// The text an empty edit field with this tag is filled with (before path expansion); empty
// when the tag gives none.
std::u16string_view edit_default(int64_t tag);

// A memo's text with "$NEWLINE$" turned into line breaks.
std::u16string memo_text(std::u16string_view text);

// The nearest existing folder of the destination, with a trailing backslash: the folder itself
// when it exists, else its parents in turn; empty when none exists.
std::u16string existing_target_folder(std::u16string_view destination,
                                      const std::function<bool(std::u16string_view)>& folder_exists);

// The part of the destination below its nearest existing folder ("Acme\App" of
// "C:\Program Files\Acme\App" when only "C:\Program Files" exists).
std::u16string destination_tail(std::u16string_view destination, std::u16string_view existing);

// The destination fields' text after the user picked `picked`: the destination stays when it
// lies inside the pick, else the pick followed by the tail. An empty pick empties them.
std::u16string destination_update(std::u16string_view destination, std::u16string_view tail, std::u16string_view picked);

// The font character set that "CHARSET_OVERRIDE" names ("GREEK_CHARSET" in any case gives 161);
// nothing for an empty or unknown name, which leaves the fonts as designed.
std::optional<int> charset_override(std::u16string_view name);

// The dialog's caption with the product suffix appended, or its first occurrence removed when
// the logo is off ("ZELKLOGO" true).
std::u16string caption_with_suffix(std::u16string_view caption, bool logo_off, std::u16string_view wizard_word);

}  // namespace kv::wizard
