// Linked into each shipped image (the engine and qor.lib), which carry the standard library
// statically. The library's own handler for an exception that nothing catches writes the
// exception's demangled type to the console, which neither a windowed program nor a DLL has,
// and brings the whole C++ name demangler with it (some 45 KB per image). This one ends the
// process in the same way, without the message.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

}  // namespace __gnu_cxx
