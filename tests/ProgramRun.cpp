// The black-box run helper: fork, change to the directory, exec, collect.
#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the six X's in the string's own buffer, so the pattern must be writable and
    // holds the real directory name only after the call.
    std::string pattern = (fs::temp_directory_path() / "quorvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads report a failure here instead of throwing it, so a directory that
    // cannot be removed does not fail the test or end the runner from a destructor.
    std::error_code ignored;
    // A test may leave a directory named "output.txt" or a read-only file.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and turns the write into a no-op, so this
    // one check covers both.
    if (!file) throw std::runtime_error("cannot write " + name);
}

// Missing leaves the name as it is and deletes nothing. For a link, the entry's bytes are the
// target's path, which need not exist.
void TempDir::Put(const std::string& name, const Entry& entry) const {
    switch (entry.kind) {
        case Entry::Kind::Missing:
            break;
        case Entry::Kind::Directory:
            fs::create_directory(path_ / name);
            break;
        case Entry::Kind::File:
            Write(name, entry.bytes);
            break;
        case Entry::Kind::Link:
            fs::create_symlink(entry.bytes, path_ / name);
            break;
    }
}

std::optional<std::string> TempDir::Read(const std::string& name) const {
    std::error_code error;
    // The check follows links, so a link to a file is read, while a directory, a dangling link or
    // a missing name gives nullopt. An empty file gives an empty string instead.
    if (!fs::is_regular_file(path_ / name, error)) return std::nullopt;
    std::ifstream file(path_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool TempDir::Exists(const std::string& name) const {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link exists here although Read
    // returns nothing for it.
    return fs::exists(fs::symlink_status(path_ / name, error));
}

std::vector<std::string> EmulatorCommand() {
    std::vector<std::string> words;
    const std::string_view list = QUORVANE_EMULATOR;
    for (size_t start = 0; start < list.size();) {
        // min turns npos into the list's end, for the last word. With "a|b" the first pass takes
        // "a" and moves start to 2, the second takes "b" and moves it to 4, past the size of 3. A
        // bar at the very end adds no empty word.
        const size_t end = std::min(list.find('|', start), list.size());
        words.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

namespace {

// Reads a pipe to its end.
std::string Drain(int fd) {
    std::string bytes;
    char chunk[4096];
    // The end comes only when every copy of the pipe's write end is closed. An interrupted read is
    // repeated; another error ends the loop like the end of the data, and what was read so far is
    // returned. The descriptor is closed here, so each one can be drained only once.
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const fs::path& dir,
                           const RunOptions& options, const std::vector<std::string>& arguments)
    : dir_(dir) {
    // Built before the fork: the child only execs. Under an emulator the
    // command line is the emulator's, ending with the program's.
    std::vector<std::string> command = options.hostProgram ? std::vector<std::string>{} : EmulatorCommand();
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of command, so command must not be changed after this loop.
    // execv needs the null pointer at the end.
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // From here to _exit the code runs in the child. Once the pipes' write ends are copied onto
    // descriptors 1 and 2, the four originals are closed, so the program starts without stray pipe
    // ends from this object.
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::close(err[0]);
        ::close(err[1]);
        // This must follow the dup2 above, which would open the descriptor again. The program's
        // writes to standard output then fail, and the parent reads an empty string.
        if (options.closeStandardOutput) ::close(STDOUT_FILENO);
        // The soft and hard limits are equal, so an unprivileged program cannot raise its limit
        // again. A write beyond it raises SIGXFSZ, or fails with EFBIG where that signal is
        // ignored.
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The test runner may ignore or block signals; the program gets the
        // defaults a shell would give it, and then what the test asks for.
        sigset_t mask;
        // The signal mask and ignored signals survive execv, which is why they are set here in the
        // child. SIG_SETMASK replaces the whole inherited mask instead of adding to it.
        sigemptyset(&mask);
        for (const int signal : options.blockedSignals) sigaddset(&mask, signal);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // This comes after the two resets to the default, so a test can still have SIGINT or
        // SIGPIPE ignored.
        for (const int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
        // The status 126 means the directory could not be entered, 127 that the program could not
        // be started. _exit skips the exit handlers and stream buffers copied from the test
        // runner, which would otherwise run or be flushed twice. execv comes after the chdir, so a
        // relative program path is looked up from dir.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has just closed its own write ends; if it kept them, Drain would wait forever for
    // an end of the data.
    outFd_ = out[0];
    errFd_ = err[0];
}

// A test that leaves early, through a failed assertion for example, must not leave the program
// running. Wait then reaps the process and closes both pipes.
ChildProcess::~ChildProcess() {
    if (!waited_) {
        ::kill(pid_, SIGKILL);
        (void)Wait();
    }
}

// Meant for the time before Wait: once the process is reaped, the system may give its number to
// another one. Under an emulator the signal goes to the emulator's process.
void ChildProcess::Signal(int signal) const { ::kill(pid_, signal); }

// Call it once, since it closes the pipes and reaps the process. The pipes are drained before
// waitpid because a program that fills a pipe blocks until someone reads, and would then never
// exit.
RunResult ChildProcess::Wait() {
    RunResult result;
    // Standard error is small; reading standard output to its end first
    // cannot block the child on a full standard-error pipe.
    result.out = Drain(outFd_);
    result.err = Drain(errFd_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    // At most one of the two conditions holds, so the other field keeps its default: exit code -1
    // after a signal, signal 0 after an exit.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
    std::error_code error;
    const fs::path output = dir_ / "output.txt";
    // Read only after the process has ended, so that the bytes are its final ones. A directory or
    // a missing file leaves the optional empty.
    if (fs::is_regular_file(output, error)) {
        std::ifstream file(output, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        result.output = bytes.str();
    }
    return result;
}

RunResult RunProgram(const std::string& program, const fs::path& dir, const RunOptions& options,
                     const std::vector<std::string>& arguments) {
    ChildProcess child(program, dir, options, arguments);
    return child.Wait();
}

RunResult RunWithInput(const std::string& program, const std::string& input,
                       const RunOptions& options) {
    // The directory goes when this function returns; the result already holds the bytes of
    // "output.txt" as a copy.
    TempDir dir;
    dir.Write("input.txt", input);
    return RunProgram(program, dir.path(), options);
}

RunResult RunProgram(const TestedProgram& program, const fs::path& dir, const RunOptions& options,
                     const std::vector<std::string>& arguments) {
    if (program.path.empty() || (program.system == System::Windows && program.loader.empty()))
        throw std::runtime_error("no program to run: run these tests through ctest");
    if (program.system == System::Linux) return RunProgram(program.path, dir, options, arguments);
    // Under Wine the loader is the program to start, and the .exe becomes its first argument,
    // ahead of the test's own.
    std::vector<std::string> all{program.path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(program.loader, dir, options, all);
}

RunResult RunWithInput(const TestedProgram& program, const std::string& input,
                       const RunOptions& options) {
    TempDir dir;
    dir.Write("input.txt", input);
    return RunProgram(program, dir.path(), options);
}

bool WaitForSize(const fs::path& file, uint64_t bytes, double seconds, double pollSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        const auto size = fs::file_size(file, error);
        // The error is checked first because file_size returns the largest possible value on
        // failure, which would pass as big enough while the file does not exist yet.
        if (!error && size >= bytes) return true;
        std::this_thread::sleep_for(std::chrono::duration<double>(pollSeconds));
    }
    return false;
}

::testing::AssertionResult IsErrorLine(const std::string& out, int code) {
    // "Runtime error", blank, code in three places, " at ", 8 hex digits, CR LF.
    static constexpr std::string_view Head = "Runtime error ";
    static constexpr std::string_view HexDigits = "0123456789ABCDEF";
    // The offsets add up from the 14 characters of Head: code at 14, " at " at 17, digits at 21,
    // CR LF at 29, end at 31. The size is tested first, so the later comparisons stay inside the
    // string.
    bool shaped = out.size() == 31 && out.compare(0, Head.size(), Head) == 0 &&
                  out.compare(17, 4, " at ") == 0 && out.compare(29, 2, "\r\n") == 0;
    for (size_t at = 21; shaped && at < 29; ++at)
        shaped = HexDigits.find(out[at]) != std::string_view::npos;
    if (!shaped) return ::testing::AssertionFailure() << "not an error line: \"" << out << "\"";
    std::string field = std::to_string(code);
    // Code 2 becomes two blanks and "2", code 16 one blank and "16", and 200 stays as it is. The
    // size test keeps the unsigned subtraction from wrapping; a code of four digits can match no
    // line.
    field.insert(0, field.size() < 3 ? 3 - field.size() : 0, ' ');
    if (out.compare(14, 3, field) != 0)
        return ::testing::AssertionFailure()
               << "code field \"" << out.substr(14, 3) << "\", expected \"" << field << "\"";
    return ::testing::AssertionSuccess();
}

namespace {

// How a run ended, for the message of a failed check.
std::string Describe(const RunResult& run) {
    std::ostringstream text;
    text << "exit status " << run.exitCode;
    if (run.termSignal != 0) text << ", ended by signal " << run.termSignal;
    // PrintToString quotes the text and escapes CR and LF, so a wrong line end shows in the
    // message.
    text << ", standard output " << ::testing::PrintToString(run.out) << ", standard error "
         << ::testing::PrintToString(run.err);
    return text.str();
}

}  // namespace

::testing::AssertionResult IsCleanRun(const RunResult& run) {
    // A run ended by a signal fails here too, as its exit code is -1.
    if (run.exitCode == 0 && run.out.empty() && run.err.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not a clean run: " << Describe(run);
}

::testing::AssertionResult IsStop(const RunResult& run, int code) {
    if (run.exitCode != code || !run.err.empty())
        return ::testing::AssertionFailure() << "not a stop with " << code << ": " << Describe(run);
    return IsErrorLine(run.out, code);
}

::testing::AssertionResult IsSilentStop(const RunResult& run, int code) {
    if (run.exitCode == code && run.out.empty() && run.err.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not a silent stop with " << code << ": " << Describe(run);
}

// googletest finds this by its name and prints a failing row by its name instead of its raw bytes.
void PrintTo(const CheckLocationCase& c, std::ostream* out) { *out << c.name; }

// Missing and ADirectory are defined in the header, ahead of this table, so they are initialised
// before the rows copy them.
const std::vector<CheckLocationCase> OrderedCheckLocations = {
    {"OpenOfTheInput", Missing, Missing, "OpenForReading(InputFile);"},
    {"ReadOfN", "3x\r\n", Missing, "SkipToNextLine(InputFile);"},
    {"CreateOfTheOutput", "3\r\n", ADirectory, "CreateForWriting(OutputFile);"},
};

::testing::AssertionResult ListsEachArrangementOnce(const std::string& listing,
                                                    const std::vector<int32_t>& values,
                                                    ListingOrder order) {
    const size_t n = values.size();
    uint64_t lines = 1;
    // The number of lines is n!, and 1 when n is 0. It fits in 64 bits up to n = 20.
    for (size_t i = 2; i <= n; ++i) lines *= i;
    std::vector<int32_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Exactly n! lines, each an arrangement of the values and none seen before, must be all of
    // them, so no list of expected lines is needed.
    std::set<std::vector<int32_t>> seen;
    std::vector<int32_t> previous;
    size_t start = 0;
    for (uint64_t l = 0; l < lines; ++l) {
        const size_t end = listing.find("\r\n", start);
        if (end == std::string::npos)
            return ::testing::AssertionFailure() << "line " << l + 1 << " of " << lines
                                                 << " missing or without its CR LF";
        const std::string line = listing.substr(start, end - start);
        start = end + 2;
        auto failure = [&] {
            return ::testing::AssertionFailure()
                   << "line " << l + 1 << " " << ::testing::PrintToString(line) << ": ";
        };
        std::vector<int32_t> arrangement;
        std::string spelled;
        std::istringstream numbers(line);
        for (int32_t value; numbers >> value;) {
            arrangement.push_back(value);
            spelled += std::to_string(value) + ' ';
        }
        // Spelling the numbers again and comparing catches what the stream reader forgives:
        // doubled blanks, leading zeros, a missing last blank, or text after which reading
        // stopped.
        if (spelled != line) return failure() << "not numbers, each with a blank after it";
        std::vector<int32_t> arranged = arrangement;
        std::sort(arranged.begin(), arranged.end());
        if (arranged != sorted) return failure() << "not an arrangement of the values";
        if (!seen.insert(arrangement).second) return failure() << "an earlier line again";
        if (order == ListingOrder::Lexicographic && l > 0 && !(previous < arrangement))
            return failure() << "not after the line before it";
        if (order == ListingOrder::Exchange && n > 0) {
            // With the values 1 2 3 there are 6 lines in blocks of 2, so the last values must run
            // 3 3 1 1 2 2. The test of n above keeps the division from a zero divisor.
            const uint64_t block = l / (lines / n);
            const int32_t last = block == 0 ? values[n - 1] : values[block - 1];
            if (arrangement.back() != last) return failure() << "the last value is not " << last;
        }
        previous = std::move(arrangement);
    }
    const std::string count = std::to_string(lines) + "\r\n";
    // Comparing to the listing's very end also rejects anything after the count line.
    if (listing.compare(start, std::string::npos, count) != 0)
        return ::testing::AssertionFailure()
               << "after the " << lines << " lines: " << ::testing::PrintToString(listing.substr(start))
               << ", not the count line " << ::testing::PrintToString(count);
    return ::testing::AssertionSuccess();
}

std::string OrderedListing(int n, uint64_t maxBytes) {
    std::vector<int> numbers(static_cast<size_t>(n));
    std::iota(numbers.begin(), numbers.end(), 1);
    // Indexed by the number itself, so slot 0 stays unused. Each number is spelled once, not once
    // per line.
    std::vector<std::string> spelled(numbers.size() + 1);
    for (const int number : numbers) spelled[static_cast<size_t>(number)] = std::to_string(number) + ' ';
    std::string text;
    uint64_t lines = 0;
    do {
        for (const int number : numbers) text += spelled[static_cast<size_t>(number)];
        text += "\r\n";
        ++lines;
        // Checked after each line, so at most one line too many is built however long the full
        // listing would be. A cut here returns before the count line.
        if (text.size() >= maxBytes) {
            text.resize(maxBytes);
            return text;
        }
    } while (std::next_permutation(numbers.begin(), numbers.end()));
    text += std::to_string(lines) + "\r\n";
    if (text.size() > maxBytes) text.resize(maxBytes);
    return text;
}

int SourceLineOf(const std::string& addr2line, const std::string& program,
                 const std::string& address, const std::string& file) {
    // The single quotes let the program's path hold blanks; it must not hold a single quote
    // itself. The address comes as bare digits and gets its 0x here.
    const std::string command =
        addr2line + " -i -e '" + program + "' 0x" + address + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) text += chunk;
    // If the tool is missing, the shell itself exits with a nonzero status, so this covers that
    // case as well.
    if (::pclose(pipe) != 0 || text.empty()) return -1;
    // One "PATH:LINE" a line, the address's own first, then each caller it
    // is inlined into; "??:0" or "PATH:?" where the line is not known.
    bool anyLine = false;
    std::istringstream chain(text);
    for (std::string line; std::getline(chain, line);) {
        line = line.substr(0, line.find(" (discriminator"));
        // The last colon is the one before the line number, as the path may contain colons too.
        const size_t colon = line.rfind(':');
        if (colon == std::string::npos || line.compare(colon + 1, 1, "?") == 0) continue;
        anyLine = true;
        const std::string path = line.substr(0, colon);
        // A longer path must end in the file's name right after a slash:
        // "/src/ordered/Quorvane2.cpp" matches "ordered/Quorvane2.cpp",
        // "/src/reordered/Quorvane2.cpp" does not. The first match in the chain wins, which is the
        // innermost one.
        if (path == file || (path.size() > file.size() &&
                             path.compare(path.size() - file.size(), file.size(), file) == 0 &&
                             path[path.size() - file.size() - 1] == '/'))
            return std::atoi(line.c_str() + colon + 1);
    }
    return anyLine ? 0 : -1;
}

int CheckLineAfter(const std::string& source, const std::string& marker) {
    std::ifstream text(source);
    std::string line;
    bool seen = false;
    for (int number = 1; std::getline(text, line); ++number) {
        if (seen) return line.find("CheckIo()") != std::string::npos ? number : 0;
        seen = line.find(marker) != std::string::npos;
    }
    return 0;
}

::testing::AssertionResult IsBlockPrefixOfListing(const std::string& bytes, int n) {
    // Zero is a multiple of 128 and an empty text is a prefix of anything, so without this check a
    // run that wrote nothing would pass.
    if (bytes.empty()) return ::testing::AssertionFailure() << "nothing was written";
    if (bytes.size() % 128 != 0)
        return ::testing::AssertionFailure() << bytes.size() << " bytes, not whole 128-byte blocks";
    const std::string expected = OrderedListing(n, bytes.size());
    // The expected text is shorter than bytes when bytes runs past the full listing. mismatch then
    // stops at the shorter end, short of bytes.end(), and the check fails as it should.
    const auto differ = std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end());
    if (differ.first != bytes.end())
        return ::testing::AssertionFailure() << "not a prefix of the listing (" << bytes.size()
                                             << " bytes): first difference at byte "
                                             << (differ.first - bytes.begin());
    return ::testing::AssertionSuccess();
}
