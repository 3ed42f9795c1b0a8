// A folder of the installation that the accounts of its group may write (the data folder, the
// engine's lock folder, the database folder): any of them may rename or replace an entry at any
// moment, so a name in it is only a hint. A TSharedFolder opens the folder once, never through a
// symbolic link, and does every creation, opening, change of owner or rights, reading, renaming
// and removal relative to that descriptor: it never follows a link and checks what it opened, not
// the name. Owner and rights are only ever changed on an opened descriptor.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace u3 {

class TSharedFolder {
public:
    // Opens the folder at `path`; `create` makes it and its missing parents first. The last
    // part of the path must be a folder, not a link to one. IsOpen tells whether it worked and
    // Error why not (the system's error number).
    explicit TSharedFolder(const std::string& path, bool create = false);
    TSharedFolder(TSharedFolder&& other) noexcept;
    TSharedFolder& operator=(TSharedFolder&& other) noexcept;
    TSharedFolder(const TSharedFolder&) = delete;
    TSharedFolder& operator=(const TSharedFolder&) = delete;
    ~TSharedFolder();

    bool IsOpen() const { return FHandle >= 0; }
    int Error() const { return FError; }
    int Handle() const { return FHandle; }
    // The folder's path, ending with a slash; what messages name.
    const std::string& Path() const { return FPath; }
    // The folder as it was opened (owner, group, rights).
    const struct stat& Info() const { return FInfo; }
    // Whether the installation's group shares it: the group may write it and it is no folder
    // that everybody writes to (sticky and writable by all, as the system's temporary folder). An
    // installation's data folder is shared sticky (01770), so that no account renames another's
    // entries.
    bool SharedWithGroup() const;
    // Whether nobody but the owner of an entry (and root, and the folder's owner, which is this
    // account or root) may rename or remove it: nobody else may write the folder, or it is sticky.
    // Only then does an entry of this account's found under a name stand for what this account
    // put there.
    bool KeepsEntries() const;

    // A subfolder, made with `mode` when missing and `create` is set; never a link. The result
    // tells by IsOpen and Error whether it worked; `made` whether this call made it.
    TSharedFolder Subfolder(const std::string& name, bool create, mode_t mode,
                            bool* made = nullptr) const;
    // The folder above this one, opened through this one (the root folder is its own parent).
    TSharedFolder Parent() const;
    // A new subfolder of a fresh name "<prefix>XXXXXX" (mode 0700, as mkdtemp makes one);
    // `name` gets its name. Not open (Error set) when none could be made.
    TSharedFolder NewSubfolder(const std::string& prefix, std::string& name) const;

    // Opens a plain file of the folder with `flags` (O_CREAT makes it with `mode` when missing;
    // `made` then tells whether this call made it): never through a link, and only a regular
    // file with no other name (a hard link elsewhere would carry changes of its rights out of
    // the folder). -1 with errno set otherwise (ELOOP for a link, EINVAL for any other kind).
    int OpenFile(const std::string& name, int flags, mode_t mode = 0600,
                 bool* made = nullptr) const;
    // Reads a plain file of the folder (as OpenFile checks it) of at most `limit` bytes into
    // `text`; `info` gets what was read. False with errno set otherwise (EFBIG past the limit).
    bool ReadFile(const std::string& name, std::string& text, struct stat& info,
                  std::size_t limit = 1 << 20) const;
    // Replaces a file of the folder with `content` (a temporary file made with `mode`, synced,
    // renamed over the name; a link of that name is replaced, never followed). Raises EFileError.
    void ReplaceFile(const std::string& name, std::string_view content, mode_t mode) const;
    // Removes an entry that is not a folder (a link itself, never what it points to). True when
    // it is gone (also when it was not there).
    bool RemoveFile(const std::string& name) const;
    // Removes a subfolder with everything in it, never following a link; only when it is still
    // the folder `expected` describes (device and inode). True when it is gone.
    bool RemoveTree(const std::string& name, const struct stat& expected) const;
    // The names of the folder's entries ("." and ".." left out).
    std::vector<std::string> Names() const;

    // Gives an opened file or folder of this account the folder's group and `mode`: one that
    // this account's call just made (`made`), or one found under its name where the folder keeps
    // its entries (elsewhere another account may have renamed anything of this account's to that
    // name). Nothing for another account's object, nor for one found elsewhere. False with errno
    // set when a change failed.
    bool GiveFolderGroup(int fd, mode_t mode, bool made = false) const;

private:
    TSharedFolder(int handle, std::string path);

    int FHandle = -1;
    int FError = 0;
    std::string FPath;
    struct stat FInfo {};
};

}  // namespace u3
