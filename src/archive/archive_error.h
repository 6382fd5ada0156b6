// The errors of the archive library. Every failure carries a number (the one the archive
// library reports to the engine) and a message that says what was being done.
#pragma once

#include <stdexcept>
#include <string>

namespace kv::archive {

enum class ErrorCode : int {
    none = 0,
    cannot_open = 1,        // the archive or a source file cannot be opened or read
    not_an_archive = 2,     // no 7z signature
    damaged = 3,            // headers or compressed data are inconsistent or truncated
    wrong_password = 4,     // decryption failed its checks (or the data are damaged)
    checksum_mismatch = 5,  // a CRC did not match
    unsafe_path = 6,        // an entry would land outside the destination folder
    write_failed = 7,       // an output file or the new archive cannot be written
    unsupported = 8,        // a method or feature this library does not implement
    cancelled = 9,          // the progress callback asked to stop
    password_required = 10, // encrypted data and no password
    password_too_long = 11, // the password does not fit the caller's limit
    not_found = 12,         // a named entry or file does not exist
    bad_arguments = 13,     // the caller passed something unusable
    out_of_memory = 1018,   // an allocation failed; the engine retries once
};

class ArchiveError : public std::runtime_error {
public:
    ArchiveError(ErrorCode code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    ErrorCode code() const { return m_code; }

private:
    ErrorCode m_code;
};

[[noreturn]] inline void fail(ErrorCode code, const std::string& message) { throw ArchiveError(code, message); }

}  // namespace kv::archive
