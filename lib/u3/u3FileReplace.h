// Crash-safe replacement of files: every writer of persistent data writes a temporary file in
// the target's folder, syncs it and renames it over the target, so a crash at any moment leaves
// the complete old or the complete new file. Temporary files carry the target's name followed by
// ".~tmp" and six characters (where that would pass the file system's limit on a name, a digest
// of the target's name stands in its place: 16 hexadecimal digits); a writer holds a lock on its
// temporary file while it works, and a later write of the same target removes those that nobody
// holds any more.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace u3 {

// What a write does when the target is a symbolic link.
enum class TLinkRule {
    Refuse,   // fail: nothing is written through the link, the link stays
    Follow,   // replace the file the link points to; the link stays
    Replace,  // replace the link itself with the new file; what it pointed to stays
};

struct TReplaceOptions {
    TLinkRule Link = TLinkRule::Refuse;
    // Mode of a file that did not exist, narrowed by the process's umask as open() does (0666
    // gives what the umask allows). An existing target keeps its own mode, owner and group.
    unsigned NewFileMode = 0666;
    // The file holds a secret, or data of the installation that only its group may read (a
    // backup set, an export, a CSV file): whatever the rule above gives, others get no access.
    bool Private = false;
    // When not empty and the target exists, the target's previous content is kept under this
    // name (replaced atomically, so the old or the new backup exists at every moment).
    std::string BackupPath;
    // The constructor first removes the target's abandoned temporary files; false where the
    // caller has swept its folder for many targets at once (SweepTemporaries of a list).
    bool Sweep = true;
    // Commit flushes the file and its folder to the disk; false for a scratch file that is read
    // within the same run (a crash loses nothing that must survive it).
    bool Sync = true;
};

// Age after which an unlocked temporary file counts as abandoned where the file system offers
// no locks (seconds).
inline constexpr int kStaleTemporaryAge = 300;

// True when name (a plain file name) is a temporary name made for targetName, in either form.
bool IsTemporaryNameOf(std::string_view name, std::string_view targetName);

// Removes the abandoned temporary files of target in its folder: names made for it, regular files
// (never links or folders) that no writer holds locked (or, without locks, older than
// kStaleTemporaryAge), owned by this user or by the target's owner (a file rewritten by root gets
// its owner back before it is renamed into place, so a kill may leave it so). Answers how many
// were removed; never raises.
int SweepTemporaries(const std::string& target);
// The same for many targets in one folder (plain file names), reading the folder once.
int SweepTemporaries(const std::string& folder, const std::vector<std::string>& targetNames);

// A fresh name for a temporary file of target (in its folder) under which nothing exists yet.
// Raises EFileError when the folder cannot be looked into or no free name is found.
std::string NewTemporaryName(const std::string& target);

// Flushes a folder's entries (creations, renames) to the disk; false when that fails.
bool SyncFolder(const std::string& folder);
// Flushes the folder that holds path.
bool SyncFolderOf(const std::string& path);

// Renames a finished temporary file to target only when target does not exist; raises
// EFileError (the temporary file stays for the caller to remove) when target exists or the
// rename fails. The folder is synced afterwards.
void InstallNewFile(const std::string& temporary, const std::string& target);

// Keeps the current content of file under the name backup without a moment where neither the
// old nor the new backup exists: a hard link under a temporary name renamed over backup, or a
// copy through a temporary file where hard links are not available. Raises EFileError.
void MakeBackup(const std::string& file, const std::string& backup);

// One replacement of a file. The constructor sweeps the target's abandoned temporaries and
// creates the locked temporary file (for a rewritten file: this process's own and private);
// Commit gives it the existing target's owner, group and mode (as far as this process may give
// them), syncs it, keeps the backup when asked, renames it over the target and syncs the folder.
// A target name the file system refuses (too long) fails in the constructor. Without Commit (an
// error, an exception) the temporary file is removed and the target stays as it was. Failures
// raise EFileError.
class TFileReplacer {
public:
    explicit TFileReplacer(const std::string& target, TReplaceOptions options = {});
    ~TFileReplacer();
    TFileReplacer(const TFileReplacer&) = delete;
    TFileReplacer& operator=(const TFileReplacer&) = delete;

    // The descriptor of the temporary file, for writers that write on their own.
    int Handle() const { return FHandle; }
    const std::string& TempName() const { return FTempName; }
    // The file that Commit replaces (the link's target when links are followed).
    const std::string& Target() const { return FTarget; }

    void Write(const void* data, std::size_t size);
    void Write(std::string_view data) { Write(data.data(), data.size()); }
    void Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::string FTarget;
    std::string FTempName;
    TReplaceOptions FOptions;
    int FHandle = -1;
    // The target existed: its owner, group and mode (narrowed for a private file) go over.
    bool FKeepOld = false;
    mode_t FOldMode = 0;
    uid_t FOldOwner = 0;
    gid_t FOldGroup = 0;

    void KeepOwnerAndMode();
};

// Replaces target with content in one call (TFileReplacer). Raises EFileError.
void ReplaceFileContent(const std::string& target, std::string_view content,
                        const TReplaceOptions& options = {});

// The same replacement inside a folder opened as the descriptor `folder`, for a folder whose
// entries another account may rename: the abandoned temporaries of `name` are swept, the
// temporary file is made there with exactly `mode` (never through a link), written, synced and
// renamed over `name` (whatever `name` is then: a link is replaced, never followed), and the
// folder is synced; a failure removes the temporary file and leaves `name` as it was. `what` is
// the target's path as messages name it. Raises EFileError.
void ReplaceFileContentAt(int folder, const std::string& name, std::string_view content,
                          unsigned mode, const std::string& what);
// SweepTemporaries of one plain file name in a folder opened as a descriptor.
int SweepTemporariesAt(int folder, const std::string& name);

}  // namespace u3
