// The writers of persistent data as the kill suite drives them: each one writes one of two
// versions of its target, in the test process (to prepare and to check) or in a child process
// that is killed while it writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace crashtest {

class TWriter {
public:
    virtual ~TWriter() = default;
    // Sets up what the writer needs in dir (sources, a database) before any write.
    virtual void Prepare(const std::string& dir) {}
    // Opens what a run of writes needs (a database connection) and closes it again.
    virtual void Open(const std::string& dir) {}
    virtual void Close() {}
    // Writes version 0 or 1 of the target; raises on failure.
    virtual void Write(const std::string& dir, int version) = 0;
    // The files that must be complete at every moment: the target (and a backup).
    virtual std::vector<std::string> Files(const std::string& dir) const = 0;
    // Reads the file with the project's own reader; empty when it is sound, else what is wrong.
    virtual std::string Read(const std::string& dir, const std::string& file) { return {}; }
    // Whether a child writes again and again until it is killed (else once).
    virtual bool Loops() const { return true; }
    // Whether a version is the same bytes every time it is written (else only the reader
    // tells a whole file).
    virtual bool SameBytes() const { return true; }
    // What a killed write may leave besides its temporary files and the next write must remove.
    virtual std::vector<std::string> Leftovers(const std::string& dir) const { return {}; }
    // Whether the writer works as root only (it rewrites a file of another account).
    virtual bool NeedsRoot() const { return false; }
};

// The writer of the name ("ini", "xml", ...; "engine_holder" dies holding the embedded engine's
// shared state); nullptr when there is none.
std::unique_ptr<TWriter> MakeWriter(const std::string& name);
// The names of all writers that loop over two versions.
std::vector<std::string> LoopingWriterNames();
// The database operations: backup, restore (of a backup and of its ZIP) and compaction.
std::vector<std::string> DatabaseJobNames();

// Runs one writer in a child: opens, tells the parent through readyFd, then writes until killed
// (or once). Answers the process's exit code.
int RunChild(const std::string& name, const std::string& dir, int readyFd);

}  // namespace crashtest
