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
#include <vector>

#include "CaseName.h"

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
    std::optional<std::string> Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct RunOptions {
    std::optional<uint64_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes
    bool closeStandardOutput = false;
    // What a parent may leave to the program it starts: signals blocked in
    // its mask, or ignored.
    std::vector<int> blockedSignals = {};
    std::vector<int> ignoredSignals = {};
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

// The tables of runs that end well: each case's input must give exactly its
// "output.txt". A program's tests instantiate ListingTest with
// ListingsOf(program, cases) and name the tests with CaseName.
struct ListingCase {
    const char* name;
    std::string input;
    std::string output;
    std::string program = {};  // set by ListingsOf
};

void PrintTo(const ListingCase& c, std::ostream* out);
std::vector<ListingCase> ListingsOf(const std::string& program, std::vector<ListingCase> cases);

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

// What Quorvane2 writes for n, built from std::next_permutation: every
// arrangement of 1..n in increasing order, each number and a blank, CR LF,
// then the count line. Only the first `maxBytes` bytes are built, so a long
// listing can be compared with the prefix a stopped run left.
std::string OrderedListing(int n, uint64_t maxBytes = UINT64_MAX);

// Whether `bytes`, what a stopped run of Quorvane2 left, is the start of the
// listing for n cut at a 128-byte block, as the text file's drains leave it:
// the bytes still in its buffer are lost.
::testing::AssertionResult IsBlockPrefixOfListing(const std::string& bytes, int n);

// The source line in `file` that `ADDR2LINE -e PROGRAM ADDRESS` names for
// the address (hexadecimal digits); 0 when it names none in that file, -1
// without debug information or addr2line.
int SourceLineOf(const std::string& addr2line, const std::string& program,
                 const std::string& address, const std::string& file);
// The line of the first check after the statement of `source` that holds
// `marker`.
int CheckLineAfter(const std::string& source, const std::string& marker);
