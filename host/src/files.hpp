// Text files for the interface: read whole UTF-8 files and replace files
// through a temporary file beside them, so a failed save never harms the old one.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace mirelto::files {

// "<os description> (os error N)", the form every I/O failure is reported in.
std::string os_error_text(int error_number);

// The UTF-8 sequence at the start of non-empty `bytes`: its length when it is
// well-formed (no overlong forms, surrogates or values past U+10FFFF);
// otherwise the length of its longest prefix that could still have begun one
// (at least 1), which is what a decoder replaces by one U+FFFD.
struct Utf8Step {
  size_t length;
  bool valid;
};
Utf8Step utf8_step(std::string_view bytes);

// True when all of `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Reads the whole file; the error is "<path>: <I/O error text>" or
// "<path>: stream did not contain valid UTF-8". Bytes come back unchanged,
// a byte-order mark included. A path that names a file whose name (or a
// folder's) is not UTF-8, as the interface sees it (with U+FFFD for the bytes
// it could not read), fails with EILSEQ rather than "no such file" (so does
// `write_text`).
std::expected<std::string, std::string> read_text(const std::string& path);

// Whether `path` names a regular file (following links) that exists now. Never
// fails: anything that cannot be looked at counts as absent.
bool is_file(const std::string& path);

// Same read with the bare I/O error text (no path prefix).
std::expected<std::string, std::string> read_file_bytes(const std::string& path);

// Replaces `path` with `contents` through its temporary file (written,
// flushed, renamed over `path`, folder flushed); the error is the errno of the
// step that failed, and the previous file is untouched by any failure. A
// symbolic link stays in place: the file it leads to is the one replaced.
std::expected<void, int> replace_file(const std::string& path, std::string_view contents);

// The temporary file a write goes through: the final component of `path`
// with ".tmp" added, in the same folder.
std::string temporary_path_for(const std::string& path);

// Writes `contents` to the temporary file, flushes it to disk, renames it over
// `path` and flushes the folder. The error is "<path>: <I/O error text>" of
// the step that failed; the previous file is untouched by any failure.
std::expected<void, std::string> write_text(const std::string& path, std::string_view contents);

}  // namespace mirelto::files
