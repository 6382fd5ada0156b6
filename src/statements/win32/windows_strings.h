// The Windows side of the string statements: locale-aware case mapping and path forms.
#pragma once

#include "statements/strings.h"

namespace kv::statements::win32 {

class WindowsCaseMapping : public CaseMapping {
public:
    std::u16string to_upper(std::u16string_view text) const override;
    std::u16string to_lower(std::u16string_view text) const override;
};

class WindowsPathSystem : public PathSystem {
public:
    std::u16string expand_environment(std::u16string_view text) const override;
    std::u16string absolute_path(std::u16string_view path) const override;
    bool exists(std::u16string_view path) const override;
    std::u16string path_form(std::u16string_view path, PathForm form) const override;
};

}  // namespace kv::statements::win32
