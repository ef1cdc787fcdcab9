// Runs a real program in a fresh directory and returns everything a user can
// see of the run: exit status, standard output, standard error and the bytes
// of "output.txt".
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CaseName.h"

// What a test puts under one name in a run's directory: nothing, a
// directory, a file, or a symbolic link. A table's row gives a file by its
// bytes, the first two as Missing and ADirectory, and a link as
// Entry::LinkTo(target).
struct Entry {
    enum class Kind { Missing, Directory, File, Link };
    Kind kind = Kind::Missing;
    std::string bytes = {};  // a file's, or a link's target

    Entry() = default;
    Entry(const char* file) : kind(Kind::File), bytes(file) {}
    Entry(std::string file) : kind(Kind::File), bytes(std::move(file)) {}
    static Entry Directory() {
        Entry entry;
        entry.kind = Kind::Directory;
        return entry;
    }
    static Entry LinkTo(std::string target) {
        Entry entry(std::move(target));
        entry.kind = Kind::Link;
        return entry;
    }
};
inline const Entry Missing;
inline const Entry ADirectory = Entry::Directory();

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& name, const std::string& bytes) const;
    void Put(const std::string& name, const Entry& entry) const;
    std::optional<std::string> Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Set by a cross build (tests/CMakeLists.txt); a build that runs its
// programs natively, or through a loader of its own (Wine's), sets none.
#ifndef QUORVANE_EMULATOR
#define QUORVANE_EMULATOR ""
#endif

// The emulator a cross build's programs run under (qemu-user, with its
// arguments), empty in a native build. The programs start through it.
std::vector<std::string> EmulatorCommand();
// Whether they do: a behaviour the emulator cannot show is skipped there
// alone, with the reason.
inline bool UnderEmulator() { return QUORVANE_EMULATOR[0] != '\0'; }

struct RunOptions {
    std::optional<uint64_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes
    bool closeStandardOutput = false;
    // What a parent may leave to the program it starts: signals blocked in
    // its mask, or ignored.
    std::vector<int> blockedSignals = {};
    std::vector<int> ignoredSignals = {};
    // A program of the build machine (a shell), started directly even where
    // the build's programs start under an emulator.
    bool hostProgram = false;
};

struct RunResult {
    int exitCode = -1;    // the exit status, or -1 when a signal ended it
    int termSignal = 0;   // the signal that ended it, or 0
    std::string out;      // standard output
    std::string err;      // standard error
    std::optional<std::string> output;  // "output.txt", when it exists as a file
};

// A started program, for runs that a test interrupts or overlaps. The
// programs take no arguments; `arguments` serve test-only programs.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::filesystem::path& dir,
                 const RunOptions& options = {}, const std::vector<std::string>& arguments = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void Signal(int signal) const;
    RunResult Wait();

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool waited_ = false;
};

RunResult RunProgram(const std::string& program, const std::filesystem::path& dir,
                     const RunOptions& options = {},
                     const std::vector<std::string>& arguments = {});

// Writes "input.txt" in a fresh directory, runs the program there and returns
// the result.
RunResult RunWithInput(const std::string& program, const std::string& input,
                       const RunOptions& options = {});

// The system a program was built for. The tests run on Linux; a Windows
// build runs under Wine's loader.
enum class System { Linux, Windows };

// A program as the shared tests start it: a build for this system, or a
// Windows build's .exe under Wine.
struct TestedProgram {
    std::string path;         // the program, or the .exe
    std::string loader = {};  // Wine's loader for a Windows build
    System system = System::Linux;
};

inline TestedProgram LinuxBuild(std::string path) { return {std::move(path)}; }

RunResult RunProgram(const TestedProgram& program, const std::filesystem::path& dir,
                     const RunOptions& options = {},
                     const std::vector<std::string>& arguments = {});
RunResult RunWithInput(const TestedProgram& program, const std::string& input,
                       const RunOptions& options = {});

// Waits until `name` in `dir` holds at least `bytes` bytes, for at most
// `seconds`; false if it never did. It looks every `pollSeconds`: a fast
// writer gets far in 5 ms.
bool WaitForSize(const std::filesystem::path& file, uint64_t bytes, double seconds,
                 double pollSeconds = 0.005);

// Whether `out` is exactly one error line for `code`: "Runtime error", the code
// right-aligned in three places, " at ", eight upper-case hexadecimal digits
// and CR LF, 31 bytes in all.
::testing::AssertionResult IsErrorLine(const std::string& out, int code);

// What every run that ends well shows: exit status 0, nothing on standard
// output or standard error.
::testing::AssertionResult IsCleanRun(const RunResult& run);
// What every error stop shows: exit status `code`, exactly its one error line
// on standard output, and nothing on standard error.
::testing::AssertionResult IsStop(const RunResult& run, int code);
// An error stop with standard output closed: exit status `code`, and nothing
// written anywhere but "output.txt".
::testing::AssertionResult IsSilentStop(const RunResult& run, int code);

// The order a listing keeps: Quorvane2's increasing lexicographic order, or
// Quorvane's exchange order, of which the outermost level is checked: the
// last position shows, block by block of (n-1)! lines, the value at n and
// then those at 1, 2, ..., n-1.
enum class ListingOrder { Lexicographic, Exchange };

// Whether `listing` holds every arrangement of `values` (all distinct) once,
// in `order`, each line the values with a blank after each and CR LF, and
// then the count line, n!.
::testing::AssertionResult ListsEachArrangementOnce(const std::string& listing,
                                                    const std::vector<int32_t>& values,
                                                    ListingOrder order);

// What Quorvane2 writes for n, built from std::next_permutation: every
// arrangement of 1..n in increasing order, each number and a blank, CR LF,
// then the count line. Only the first `maxBytes` bytes are built, so a long
// listing can be compared with the prefix a stopped run left.
std::string OrderedListing(int n, uint64_t maxBytes = UINT64_MAX);

// Whether `bytes`, what a stopped run of Quorvane2 left, is the start of the
// listing for n cut at a 128-byte block, as the text file's drains leave it:
// the bytes still in its buffer are lost.
::testing::AssertionResult IsBlockPrefixOfListing(const std::string& bytes, int n);

// The checks of Quorvane2 whose failure a test provokes, to look its
// location up in the source: what the run's directory holds, and the
// statement that the check follows.
struct CheckLocationCase {
    const char* name;
    Entry input;
    Entry output;
    const char* marker;
};

void PrintTo(const CheckLocationCase& c, std::ostream* out);
extern const std::vector<CheckLocationCase> OrderedCheckLocations;

// The source line in `file` that `ADDR2LINE -i -e PROGRAM ADDRESS` names for
// the address (hexadecimal digits), at the address itself or in any function
// inlined there; 0 when it names none in that file, -1 when it names no
// source line at all, or there is no addr2line. `file` is a path in the
// source tree ("ordered/Quorvane2.cpp") or a file's name alone.
int SourceLineOf(const std::string& addr2line, const std::string& program,
                 const std::string& address, const std::string& file);
// The line of the check on the line right after the statement of `source`
// that holds `marker`: the check of that statement; 0 when no check follows
// it there.
int CheckLineAfter(const std::string& source, const std::string& marker);
