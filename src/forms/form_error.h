// How the form readers and writers report failure: a result that holds either the value or a
// message saying what is wrong and where (byte offset or line and column).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kv::forms {

template <class T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    static Result failure(std::string message) {
        Result result;
        result.m_error = std::move(message);
        return result;
    }

    explicit operator bool() const { return m_value.has_value(); }
    const T& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    const std::string& error() const { return m_error; }

private:
    Result() = default;
    std::optional<T> m_value;
    std::string m_error;
};

// Thrown inside a reader or writer and turned into a failed Result at its public entry.
class FormFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kv::forms
