// Makes a forms database: creates an empty dialect-1 database and runs the schema script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace d3 {

// The schema script of the forms database, built into the program.
std::string_view FormsSchemaScript();

// Splits a script into statements: comments dropped, "SET TERM" honoured, blank statements
// skipped. Quoted texts are kept whole.
std::vector<std::string> SplitScript(std::string_view script);

// Creates a new database file at 'path' (an existing file is refused) and runs the script
// in it. The database is built under a temporary name beside 'path' and renamed into place
// when the whole script has run; a temporary database left by a crashed attempt is removed
// first. On a failure the half-made file is removed and the error raised.
void CreateDatabaseFromScript(const std::string& path, std::string_view script,
                              const std::string& user, const std::string& password);

// Gives the embedded engine a lock folder of the process's own when none is set
// (FIREBIRD_LOCK); must run before the first database call. Processes that open the same
// database file must pass the same folder. The folder gets the rights its parent (the
// installation's data folder) gives: where the parent's group may write, the folder is that
// group's too (set-group-ID, and a default access list that keeps the files the engine makes
// open to the group); rights go only to a folder this process made, or to one of its account's
// where nobody else renames entries (a sticky data folder). Root's engine maps no file another
// account may write: its lock folder is root's alone, beside the group's where the group shares
// the parent (EngineLockFolderFor), so that root's and the group's engines never open one
// database at once (the second is refused). What this account lacks of those rights is logged
// (EngineLockAdvice). The engine's trace scratch files that no process uses any more (a killed
// process leaves its own) are removed; one that a running process of any account may use is kept.
//
// Every process of the tool runs its engine with the same settings, the engine's shared mode
// among them: the engines of several processes open one database side by side, over one lock
// folder. The settings are a configuration folder of the process's own, made where only this
// account may rename it (its runtime folder, else TMPDIR where only its owner renames entries,
// else /tmp) and locked before its file is made; the engine's client library takes it from
// FIREBIRD here, with the lock folder; FIREBIRD then has its value from the process's start
// again, so that the programs this process starts read their own settings. The first call sets
// the environment and takes the folders, so a program makes it before its first thread starts;
// later ones change no folder of the engine's. The folders of this account's ended processes are
// removed on a thread beside the start (RemoveEngineSettings waits for it).
void PrepareEmbeddedEngine(const std::string& lockFolder);

// The lock folder that PrepareEmbeddedEngine gives this account's engine for `lockFolder` (but
// for a fault it logs): root's own beside it ("<lockFolder>-root") where the installation's group
// shares its parent, else `lockFolder` itself.
std::string EngineLockFolderFor(const std::string& lockFolder);

// Whether this process's engine runs with the tool's settings (PrepareEmbeddedEngine): in its
// shared mode, in which it opens a database beside the other processes of the tool. Otherwise it
// runs in its default mode and holds every database it opens alone.
bool EngineSharesFiles() noexcept;

// Called right before each call that may start the engine (an attachment or a database made):
// the first one, where the engine took the process's configuration folder, gives that folder the
// engine's character set modules.
void EngineAboutToStart() noexcept;

// Removes the process's engine configuration folder, once its engine has shut down; the sweep of
// the ended processes' folders has ended first.
void RemoveEngineSettings() noexcept;

// Shuts the client library and the embedded engine down, for a process about to end: an attach
// still under way fails, open attachments are closed, the engine's threads end and its files in
// the lock folder are removed. No database call may follow in this process. False when the
// engine was not down within `timeoutMs` and a short margin (a process killed inside the engine
// may leave it waiting for ever): the shutdown may then still wait on a thread of its own, and
// the process must end without its static clean-up.
bool ShutdownEngine(unsigned timeoutMs) noexcept;

// Whether the library file (a path or a bare name) is one of the embedded engine's that make
// mutexes in memory shared with other processes: their mutexes are made robust, and a lock of
// theirs that finds its owner dead takes the mutex over (every other library's are the C
// library's as they stand).
bool EngineLibrary(std::string_view file);

// What to tell the user when a database error names the engine's lock folder (this account
// may not use it): the folder, its owner and group and what to ask for; empty otherwise.
std::string EngineLockAdvice(const std::string& message);

// The same with the built-in forms schema.
void CreateFormsDatabase(const std::string& path, const std::string& user,
                         const std::string& password);

}  // namespace d3
