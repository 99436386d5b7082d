#pragma once
// Writing whole files so that a reader never sees half of one: the bytes go to
// a fresh temporary file beside the target (created owner-only), are flushed
// to disk, and the temporary file is renamed over the target. A failure leaves
// the target as it was and removes the temporary file.
#include <QByteArray>
#include <QString>

namespace rv {

enum class FileAccess { OwnerOnly, OwnerWriteOthersRead };

// Raises std::runtime_error with the system's reason when the file cannot be written.
void writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::OwnerOnly);

// Writes to `path` directly (created or truncated), flushed to disk; the file is
// owner-only when it is created here. Used for temporary files that are renamed later.
void writeFileSynced(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::OwnerOnly);

// Copies the file at `from` to `path` the same way (a chunk at a time, never the whole file in
// memory). Raises std::runtime_error with the system's reason when it cannot be copied.
void copyFileAtomically(const QString& from, const QString& path, FileAccess access = FileAccess::OwnerOnly);

// Renames `from` to `to` (replacing it) and flushes the folder entry. Raises on failure.
void renameReplacing(const QString& from, const QString& to);

}  // namespace rv
