// Errors in a setup project, each naming the file and line an author has to fix.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kv::builder {

enum class Severity { Error, Warning };

struct Diagnostic {
    std::string file;  // as shown to the author: relative to the project folder, '/' separated
    int line = 0;      // counted from 1; 0 when the fault concerns the whole file
    std::string message;
    Severity severity = Severity::Error;

    std::string text() const {
        std::string said = severity == Severity::Warning ? "warning: " + message : message;
        return line > 0 ? file + ":" + std::to_string(line) + ": " + said : file + ": " + said;
    }
};

inline bool has_errors(const std::vector<Diagnostic>& all) {
    for (const Diagnostic& d : all)
        if (d.severity == Severity::Error) return true;
    return false;
}

// Everything wrong with a project at once, so an author fixes a batch per build, not one fault.
class ProjectError : public std::runtime_error {
public:
    explicit ProjectError(std::vector<Diagnostic> diagnostics)
        : std::runtime_error(join(diagnostics)), m_diagnostics(std::move(diagnostics)) {}
    ProjectError(std::string file, int line, std::string message)
        : ProjectError(std::vector<Diagnostic>{{std::move(file), line, std::move(message)}}) {}

    const std::vector<Diagnostic>& diagnostics() const { return m_diagnostics; }

private:
    static std::string join(const std::vector<Diagnostic>& all) {
        std::string text;
        for (const Diagnostic& d : all) text += (text.empty() ? "" : "\n") + d.text();
        return text;
    }
    std::vector<Diagnostic> m_diagnostics;
};

}  // namespace kv::builder
