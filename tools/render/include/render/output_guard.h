// What the converter does so that it never destroys a file the user did not ask to replace: where
// an output name really leads (symbolic links followed to the file they name; only a regular file
// or a new name may be written), whether an output is one of the files the run reads (compared by
// device and inode, not by spelling), and the hidden temporary names of a run and the removal of
// those left by runs whose process is gone.
//
// Pure apart from the file-system calls each function names; one thread.
#pragma once

#include "render/render_options.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace pictavo::render {

// Where an output name leads.
struct OutputTarget {
    std::filesystem::path given;    // as the user wrote it
    std::filesystem::path resolved; // absolute, every symbolic link on the last component followed
    bool exists = false;            // resolved names a regular file now
};

// Follows the output name to the file it names (a chain of symbolic links, each relative link read
// against its own folder) and checks what is there: a regular file or nothing (a new name) pass; a
// folder, a device, a FIFO, a socket, a link loop or a dangling link into a missing folder fail with
// kExitOutput and a message naming `what` and the given name. The folder must exist and be writable.
CheckResult resolveOutput(const std::filesystem::path& given, const char* what, OutputTarget& out);

// Device and inode of the file a path names (links followed); nullopt when it cannot be examined.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// True when the two targets are the same file: by identity when both exist, else by their
// resolved names.
bool sameTarget(const OutputTarget& a, const OutputTarget& b);

// The first of inputs that is the file target names (by identity), or nullopt. A target that does
// not exist yet is no input.
std::optional<std::filesystem::path> inputAt(const OutputTarget& target,
                                             const std::vector<std::filesystem::path>& inputs);

// The mkstemps pattern of a run's hidden temporary file beside target:
// ".<stem>.rendering-<pid>-XXXXXX<ext>". The encoder's own unfinished files start with the same
// name, so everything of one run shares the prefix ".<anything>.rendering-<pid>-".
std::string temporaryPattern(const std::filesystem::path& target, pid_t pid);

// The process id of a run's temporary name, or nullopt when name is not one.
std::optional<pid_t> temporaryOwner(std::string_view name);

// Removes, from folder, the temporary files of runs whose process is gone: names of the form above,
// regular files owned by this user, whose process id no longer runs. Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& folder);

// Removes a run's own temporary file and every file beside it whose name begins with its name
// (what the encoder left unfinished), of this user. Returns how many were removed.
int removeRunFiles(const std::filesystem::path& temporary);

} // namespace pictavo::render
