// The form-file converter behind "kvbuild form" and the kvform tool.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kv::forms {

// args: "t2b IN OUT" converts a text form to a binary form file, "b2t IN OUT" the other way.
// Paths are UTF-8. Answers 0 on success; otherwise writes one message naming the file and
// the fault to `err` and answers 1 (unreadable or damaged input, unwritable output) or
// 2 (wrong arguments). The output file is not touched unless the conversion succeeded.
int run_form_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kv::forms
