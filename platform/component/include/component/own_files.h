// Every file the application writes goes through here: the user's projects and movies, and the
// files it keeps for itself (project locks, automatic saves, the recent-projects list, user
// profiles, preferences). A file is written to a hidden temporary beside it, flushed, and renamed
// over the name, so that a reader sees the old file or the new one and never half of one; the
// rename replaces whatever is at the name and never follows a symbolic link there.
//
// Two kinds of file (WriteKind):
// - Document, a file the user named: a symbolic link at the name is followed to the file it names,
//   which is replaced in its own folder (the link stays a link); an existing file must be a regular
//   file that is not write-protected, and keeps its permissions and owner.
// - Own, a file of the application's own: whatever is at the name must be a regular file of this
//   user; a link, another user's file or anything else is left alone and the write refused. A new
//   file gets the mode asked for (0600 unless said otherwise).
//
// Temporaries are named ".<name><mark><pid>-XXXXXX" (mark such as ".saving-"), so that the next
// write or open in that folder can remove those of processes that are gone
// (removeStaleTemporaries). Earlier versions saved projects through ".tmp-" and 16 hex digits,
// which name no process: those are removed with the save temporaries once they are an hour old.
//
// Locks name their holder by process id, the process's start time, the boot and the host, so a
// process id reused after a reboot or by another program never keeps a lock alive.
//
// Plain POSIX calls, no state: any thread.
#pragma once

#include "component/export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace pt::files {

// The outcome of a file operation: error 0 on success, else the errno of the step that failed
// (EACCES: write-protected or not permitted; EEXIST: something not ours is at the name; ENOSPC...)
// and a message a person can act on, naming the file.
struct Result {
    int error = 0;
    std::string message;
    explicit operator bool() const { return error == 0; }
};

enum class WriteKind { Document, Own };

// The mark of the temporaries of saves.
inline constexpr std::string_view kSaveMark = ".saving-";
// How old (seconds since the last change) a temporary of an earlier version must be to be removed.
inline constexpr int64_t kEarlierTemporaryAge = 3600;

struct WriteOptions {
    WriteKind kind = WriteKind::Own;
    // Permissions of a new file (the umask applies to a Document); an existing file keeps its own.
    mode_t newMode = 0600;
    // The mark of the temporary's name.
    std::string_view mark = kSaveMark;
};

// Writes bytes to path as described above. On failure nothing is left behind and what was at the
// name (or at the end of its links) is untouched.
PT_EXPORT Result writeFile(const std::string& path, std::string_view bytes, const WriteOptions& options = {});

// Where a Document name leads: every symbolic link followed (relative ones against their own
// folder), the folder made canonical. A regular file or a new name pass (*exists tells which); a
// folder, device, FIFO, socket or link loop fail with a message naming `given`.
PT_EXPORT Result resolveDocument(const std::string& given, std::string* resolved, bool* exists);

// What a file of this mode is, in words for a message ("a folder", "a symbolic link", "a FIFO
// (named pipe)", "a device", "a socket", or "not a regular file").
PT_EXPORT const char* fileKindText(mode_t mode);

// Whether path names (without following a link) a regular file owned by this user.
PT_EXPORT bool isOwnRegularFile(const std::string& path);

// Makes path a folder only this user may use: created with its parents when missing (mode 0700),
// made 0700 when group or others may write into it. Refused (with the reason) when it is a
// symbolic link, not a folder, belongs to another user or cannot be made private.
PT_EXPORT Result makePrivateFolder(const std::string& path);

// Reads a small file of this user's without following a link at the name and without blocking
// (at most maxBytes); nullopt when it is not a regular file or cannot be read.
PT_EXPORT std::optional<std::string> readOwnFile(const std::string& path, size_t maxBytes = 1 << 20);

// ---- temporaries ----

// The process id in a temporary's name made with mark, or nullopt when name is not one.
PT_EXPORT std::optional<pid_t> temporaryOwner(std::string_view name, std::string_view mark);
// Whether no process with this id runs any more.
PT_EXPORT bool processGone(pid_t pid);
// Removes from folder the temporaries (made with mark) of processes that are gone, and with the
// save mark also the earlier versions' ".tmp-" temporaries at least kEarlierTemporaryAge old:
// regular files of this user only. Returns how many were removed.
PT_EXPORT int removeStaleTemporaries(const std::string& folder, std::string_view mark = kSaveMark);
// Whether name is that of an earlier version's save temporary (".tmp-" and 16 hex digits).
PT_EXPORT bool isEarlierSaveTemporary(std::string_view name);

// ---- locks ----

// Who holds a lock.
struct Holder {
    int64_t pid = 0;
    uint64_t started = 0; // the process's start time, in clock ticks after boot
    std::string boot;     // the kernel's boot id
    std::string host;
    bool operator==(const Holder&) const = default;
};
// This process.
PT_EXPORT Holder thisProcess();
// The holder a lock file names (read without following a link); nullopt when it names none.
PT_EXPORT std::optional<Holder> readLock(const std::string& path);
// Whether the holder is proven alive: on this host, in this boot, a process with that id and start
// time. A holder on another host counts as alive (it cannot be checked from here).
PT_EXPORT bool holderAlive(const Holder& holder);
// Whether another live editor holds the lock at path.
PT_EXPORT bool lockHeldByOther(const std::string& path);

enum class LockOutcome { Taken, TakenOver, Held, Failed };
// Takes the lock at path for this process: created whole (a temporary linked to the name, which
// fails when anything is there, never following a link), or, when what is there names no live
// holder (a dead editor, a reused process id, a reboot, an empty or unreadable file), replaced
// (TakenOver). Held when another live editor has it; Failed (with *why) when the folder cannot hold
// it. Nothing is left behind on failure.
PT_EXPORT LockOutcome takeLock(const std::string& path, std::string* why = nullptr);
// Removes the lock at path when this process holds it.
PT_EXPORT void releaseLock(const std::string& path);

} // namespace pt::files
