// Text files for the interface: read whole UTF-8 files and replace files
// through a temporary file beside them, so a failed save never harms the old one.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "os_error.hpp"
#include "utf8.hpp"

namespace mirelto::files {

// mkdir -p: `path` and every missing folder on the way, private to the user
// (0700). Returns 0, or the errno of the step that failed (ENOTDIR when
// something that is not a folder stands in the way).
int make_private_folders(const std::string& path);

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
// symbolic link stays in place: the file it leads to is the one replaced. A
// file with other hard links is written in place from the flushed temporary
// file instead, so all its names keep one file; only a crash in the middle of
// that write can leave it part old, part new (the temporary file then holds
// the whole new text).
std::expected<void, int> replace_file(const std::string& path, std::string_view contents);

// The temporary file a write goes through: the final component of `path`
// with ".tmp" added, in the same folder.
std::string temporary_path_for(const std::string& path);

// Writes `contents` to the temporary file, flushes it to disk, renames it over
// `path` and flushes the folder. The error is "<path>: <I/O error text>" of
// the step that failed; the previous file is untouched by any failure.
std::expected<void, std::string> write_text(const std::string& path, std::string_view contents);

}  // namespace mirelto::files
