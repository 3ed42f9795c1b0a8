// File, ini and program helpers; integer lists; object sorting.
// Paths are native ('/'); values read from the suite's files may hold '\', which ToNativePath
// converts where they are read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "u3Classes.h"

namespace u3 {

// ---- the running program ----
// Full path of the running executable (/proc/self/exe unless overridden).
std::string GetExeFileName();
// Overrides the executable path (tests put path-derived files into a temporary folder);
// an empty text restores the real path.
void SetExeFileName(const std::string& path);

// The program's version texts: file version, build text (left unchanged when there is none),
// legal text.
void GetOwnVersionInfo(std::string& fileVersion, std::string& buildText, std::string& legalText);
// Sets what GetOwnVersionInfo answers (the application sets it at start).
void SetOwnVersionInfo(const std::string& fileVersion, const std::string& privateBuild,
                       const std::string& legalText);

// ---- paths ----
// '\' becomes '/'.
std::string ToNativePath(std::string_view path);
std::string ExcludeSlash(std::string_view path);
// The path ending in '/': unchanged when empty or already ending in '/'.
std::string IncludeSlash(std::string_view path);
std::string ExtractFilePath(std::string_view path);  // up to and including the last '/'
std::string ExtractFileDir(std::string_view path);   // without the trailing '/'
std::string ExtractFileName(std::string_view path);  // after the last '/'
// After the last '/' or '\': the name in a path that may come from the suite's own files.
std::string ExtractNameAfterSlash(std::string_view path);
std::string ExtractFileExt(std::string_view path);  // ".ext" of the name, empty when none
// The extension of the name replaced (ext includes its dot, or is empty to remove it).
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// Wildcard match of a file name: '*' any run, '?' one character, ASCII case ignored; "*.*"
// matches every name.
bool MatchesMask(std::string_view name, std::string_view mask);
// The absolute path with every link, "." and ".." resolved; empty when nothing exists there (or
// path is empty).
std::string RealPath(const std::string& path);

// ---- files and directories ----
bool FileExists(const std::string& path);  // a regular file (symlinks followed)
bool IsDirectory(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the directory and its missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);  // a file or symbolic link, never a directory
bool RenameFile(const std::string& from, const std::string& to);
// Copies the content; an existing target is replaced atomically (u3FileReplace.h), a symbolic
// link's target written through.
bool CopyFileTo(const std::string& source, const std::string& target);
// Copies a file as the client does when a file is sent or received: the target's folder is made
// when missing, a target folder takes the file under its own name, an existing file is replaced
// atomically (CopyFileTo), a new one is no more open than the source, the date and time are
// kept. Raises EFileError ("Cannot open file <source>", "Cannot create file <target>").
void CopyDeliveredFile(const std::string& source, const std::string& target);
// 64-bit size; -1 when missing or a directory.
std::int64_t GetFileSize64(const std::string& path);
// Deletes every file matching the mask ("dir/pattern"); false when nothing matched or a delete
// failed (stops at the first failure).
bool DeleteFilesByMask(const std::string& maskWithPath);
// Deletes every file in dir matching the mask, ignoring failures.
void DeleteFilesInDir(const std::string& dir, const std::string& mask);
// Adds dir + '/' + name of every file (not directory) matching the mask, unless the list holds it.
void ListFiles(const std::string& mask, const std::string& dir, TStringList* list);
// Deletes the files of a directory tree; with removeItself, the directories too. Never follows a
// symbolic link (a link is removed as a link); refuses an empty path and the root.
bool DeleteDirectory(const std::string& path, bool removeItself);
// A new empty directory under the base (created exclusively); empty when none could be made.
std::string CreateUniqueTempDir(const std::string& baseDir);
// True when the file's first two bytes are "PK".
bool IsZipFile(const std::string& path);
// Reads / writes a whole file; false on failure. WriteFileText replaces the file atomically
// (u3FileReplace.h), writing through a symbolic link to its target.
bool ReadFileText(const std::string& path, std::string& content);
bool WriteFileText(const std::string& path, std::string_view content);
// Opens a file that another account may have put in place of the one asked for (a file of a
// backup set in a folder the group writes), for reading: never through a symbolic link (its last
// name), never waiting (a named pipe, a device), and only a plain file. Answers the descriptor
// (close-on-exec), or -1 with why ("it is a symbolic link", "it is no plain file", or the
// system's reason).
int OpenPlainFile(const std::string& path, std::string& why);
// Reads such a file (OpenPlainFile) whole when it holds at most `maxBytes`; false with why
// otherwise ("it is larger than <maxBytes> bytes").
bool ReadPlainFile(const std::string& path, std::string& content, std::size_t maxBytes,
                   std::string& why);
// Appends to a log file, creating it when missing: readable by this account and its group only
// (0660 as the umask narrows it), as a log of this account's found readable by others becomes;
// false when it cannot be opened or not all of the content was written.
bool AppendFileText(const std::string& path, std::string_view content);
// Writes all the bytes to a descriptor, going on after partial and interrupted writes; false
// (errno telling why) when a write fails.
bool WriteFully(int fd, const void* data, std::size_t size);

// ---- ini files ----
// Each call opens the file, does one operation and closes it. Section and key names ignore
// ASCII case; values are taken as they stand ('\' kept). Writing creates the file or section
// when needed and replaces the file atomically; a write failure raises EFileError.
std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& def);
void WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
int ReadIniInteger(const std::string& file, const std::string& section, const std::string& key,
                   int def);
bool ReadIniBool(const std::string& file, const std::string& section, const std::string& key,
                 bool def);
// The section's lines as name=value into list (cleared first); nothing when missing.
void ReadIniSection(const std::string& file, const std::string& section, TStringList& list);
// Replaces the whole section with the name=value lines of list (atomic).
void WriteIniSection(const std::string& file, const std::string& section, const TStringList& list);
void EraseIniSection(const std::string& file, const std::string& section);
void DeleteIniKey(const std::string& file, const std::string& section, const std::string& key);
void ReadIniSectionNames(const std::string& file, TStringList& list);

// An ini file in memory for several operations at once.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);  // reads the file when it exists
    const std::string& FileName() const { return FFileName; }
    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    void WriteString(std::string_view section, std::string_view key, const std::string& value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    void ReadSection(std::string_view section, TStringList& keys) const;         // key names
    void ReadSectionValues(std::string_view section, TStringList& lines) const;  // name=value
    void ReadSections(TStringList& sections) const;
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);
    // Writes the file atomically (temporary file + rename); raises EFileError on failure, and
    // for a file that exists but could not be read (the file stays as it is). A file holding a
    // secret (a key with a secret name and a value) gets no access for others.
    void UpdateFile() const;
    // True when the file exists but could not be read: then UpdateFile refuses.
    bool Unreadable() const { return !FReadError.empty(); }
    // The file's text as it would be written.
    std::string ToText() const;
    void Parse(std::string_view text);

private:
    struct Entry {
        std::string key;    // empty for lines kept as they are (comments, blank lines)
        std::string value;  // or the raw line
        bool raw = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    Section* FindSection(std::string_view name);
    bool HoldsSecret() const;
    const Section* FindSection(std::string_view name) const;
    std::string FFileName;
    std::string FReadError;    // why an existing file could not be read
    std::vector<Entry> FHead;  // lines before the first section
    std::vector<Section> FSections;
};

// ---- programs and shell ----
// Splits a command line into arguments: blanks separate, "..." groups, \" is a quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// Starts the program (no shell) and answers its process id, 0 when it could not be started
// ("Cannot start application <command line>" goes to the process-wide log and the error hook).
int RunProgram(const std::string& commandLine);
// Starts the program and waits until it ends; false when it could not be started.
bool RunProgramAndWait(const std::string& commandLine);
// Receives "Cannot start application ..." texts (e.g. to show them); nullptr to remove.
void SetRunProgramErrorHook(std::function<void(const std::string&)> hook);
// Opens a file or an http(s)/mailto address with the desktop's opener; answers 42 on success and
// a value of at most 32 on failure (2 file not found, 5 refused, 31 no opener).
// showMode: 0 normal, 1 minimised, 2 maximised.
int ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
              int showMode);
// Replaces the opener (tests); nullptr restores xdg-open.
void SetShellOpenHook(std::function<int(const std::string& target)> hook);
// Shows the folder chooser through the installed hook; false (folder unchanged) without a hook
// or when the user cancels.
using TBrowseForFolderHook = std::function<bool(std::string& folder, const std::string& title)>;
bool BrowseForFolder(std::string& folder, const std::string& title, void* owner = nullptr);
void SetBrowseForFolderHook(TBrowseForFolderHook hook);

// ---- integer lists ----
class TSList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Index checked: EListError "List index out of bounds (<n>)".
    int AddValue(std::int32_t value);
    void InsertValue(int index, std::int32_t value);
    void SetValue(int index, std::int32_t value);
    std::int32_t GetValue(int index) const;
    void Delete(int index);
    void Clear() { FItems.clear(); }

protected:
    std::vector<std::int32_t> FItems;
};

class TLList : public TSList {
public:
    bool HasValue(std::int32_t value) const;
    void RemoveValue(std::int32_t value);
};

// ---- sorting ----
// Classic partition sort of list[l..r]; order 'A'/'a' ascending, anything else descending.
// compare(a, b) answers <0, 0, >0. Indices are clamped to the list.
template <class T, class Compare>
void QuickSortObjects(std::vector<T>& list, int l, int r, Compare compare, char order) {
    if (list.empty()) return;
    if (l < 0) l = 0;
    if (r >= static_cast<int>(list.size())) r = static_cast<int>(list.size()) - 1;
    const bool asc = order == 'A' || order == 'a';
    while (l < r) {
        int i = l, j = r;
        // The pivot is an item, followed by index while items are exchanged.
        std::size_t p = static_cast<std::size_t>((l + r) >> 1);
        do {
            if (asc) {
                while (compare(list[i], list[p]) < 0) ++i;
                while (compare(list[j], list[p]) > 0) --j;
            } else {
                while (compare(list[i], list[p]) > 0) ++i;
                while (compare(list[j], list[p]) < 0) --j;
            }
            if (i <= j) {
                if (i != j) {
                    std::swap(list[i], list[j]);
                    if (p == static_cast<std::size_t>(i))
                        p = j;
                    else if (p == static_cast<std::size_t>(j))
                        p = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) QuickSortObjects(list, l, j, compare, order);
        l = i;
    }
}

}  // namespace u3
