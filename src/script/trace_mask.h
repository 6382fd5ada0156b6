// What the verbose trace may show of a value: secrets are written as "***". A secret is a
// variable whose name holds "PASSWORD" or "PASSWD", or one the author lists in the compiler
// variable SECRETS ("NAME|NAME..."); "CMDLINE" shows its NAME=VALUE arguments for secrets masked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::script {

class TraceMask {
public:
    // `secrets`: the value of #SECRETS#, or the reference itself when the setup defines none.
    explicit TraceMask(std::u16string_view secrets);

    bool secret(std::u16string_view name) const;
    std::u16string shown(std::u16string_view name, std::u16string_view value) const;

private:
    std::u16string masked_command_line(std::u16string_view text) const;

    std::vector<std::u16string> m_listed;
};

inline constexpr std::u16string_view k_masked = u"***";

}  // namespace kv::script
