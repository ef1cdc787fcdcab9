// The platform interface: everything the frame needs of the operating system.
// Nothing above this header includes a system header. Two halves implement
// it, and each group below says which: each system's layer (posix/ or
// win32/, the one the build targets), and the half both systems share
// (shared/: the gathering and the end of a run), which calls no system
// itself but reaches it through hooks that each layer implements.
#pragma once

#include <cstdint>

namespace Platform {

// An open file of the operating system, -1 when none: a descriptor on POSIX,
// a HANDLE on Windows, where a handle is as wide as a pointer.
#if defined(_WIN32)
using Handle = intptr_t;
#else
using Handle = int;
#endif

enum class FileKind : uint8_t { Unknown, CharacterDevice, DiskOrPipe };

// How a handed-over block reaches the kernel: gathered with its neighbours
// and flushed in large kernel writes (disk files and pipes), or in a kernel
// write of its own, at once (character devices).
enum class WriteMode : uint8_t { Gathered, Direct };

// What stops a run before its last statement, besides a failed check: a fault
// of the program's own code, or a stop request from outside.
enum class StopCause : uint8_t {
    IntegerDivideByZero,
    FloatDivideByZero,
    // The processor's array bound trap: no POSIX signal stands for it, but the
    // Windows build raises it for EXCEPTION_ARRAY_BOUNDS_EXCEEDED.
    BoundTrap,
    StackOverflow,
    FloatOverflow,
    FloatUnderflow,
    FloatInvalid,
    IntegerOverflow,
    AccessViolation,
    // A request from the console to end the run: SIGINT, SIGTERM, SIGHUP and
    // SIGQUIT on Linux; control-C, Ctrl-Break, close, logoff and shutdown on
    // Windows.
    Interrupt,
    PrivilegedInstruction,
    // Any other fault, and every other request from outside (SIGUSR1, the
    // real-time signals, ...).
    Other,
};

// Every call that can fail returns 0 or the system's error number, taken right
// after the failed call.

// ---- Files: each system's layer ----

// Open an existing file for reading; fails while another run writes it.
int32_t OpenForReading(const char* name, Handle& handle);
// Create or empty a file and open it for writing; fails, without emptying it,
// while another run reads or writes it. `kind` is what the open found the
// file to be, asked once: the layer keeps what it needs of the answer with
// the handle until the release. A file whose kind cannot be told opens, as
// Unknown; the caller releases it.
int32_t OpenForWriting(const char* name, Handle& handle, FileKind& kind);
// One read of up to `capacity` bytes; `delivered` is 0 at the end of the file.
int32_t Read(Handle handle, uint8_t* bytes, uint32_t capacity, uint32_t& delivered);
// The error number that an open of a name longer than the frame holds gives.
int32_t NameTooLongError();

// ---- Handing over and flushing: the shared half ----

// Hands `count` bytes over to the platform layer, which gathers them or, in
// Direct mode, writes them to the kernel before it returns; every byte
// handed over reaches the file at FlushFile and at every end of the process.
int32_t HandOver(Handle handle, const uint8_t* bytes, uint32_t count, WriteMode mode);
// A writer that builds its text in place asks for the free space of the
// gather buffer for `handle` (flushing it first when less than `count` bytes
// are free) and hands over the bytes at its start with HandOverInPlace, in
// whole 128-byte blocks. It may store up to GatherSlack bytes past the room
// it was given; bytes not handed over never reach the file. The space is
// valid even when the flush fails: the buffer is then empty and its bytes
// are lost.
constexpr uint32_t GatherSlack = 64;
int32_t GatherSpace(Handle handle, uint32_t count, uint8_t*& space, uint32_t& room);
// Hands over the first `count` bytes of the space GatherSpace gave last.
void HandOverInPlace(uint32_t count);
// Flushes: gives the gathered bytes of `handle` to the kernel now.
int32_t FlushFile(Handle handle);
// Closes the file. What a failed FlushFile left is dropped: a file is
// released only after its last flush.
int32_t Release(Handle handle);

// ---- The stop handler: each system's layer ----

// Faults on the main thread and stop requests from outside are classified
// and handed to the stop handler, in two steps. `decide` comes as soon as
// the cause is known: one compare-and-swap fixes the run's code when this is
// its first stop, and then it gives true. It gives false for a stop that
// comes once another has begun, which sets nothing: a second request, or a
// fault of the first stop's own path. `run` then ends the run, with the
// first stop's code and line, and does not return; a layer that calls it
// without `decide` has it decide there. Installed once at start; removed at
// the end of the run.
struct StopHandler {
    bool (*decide)(StopCause cause, uint32_t location);
    void (*run)(StopCause cause, uint32_t location);
};
void InstallStopHandler(StopHandler stop);
void RemoveStopHandler();
[[noreturn]] void ExitProcess(int32_t status);

// ---- The answer to --help and --version: the shared half ----

// Writes `count` bytes to standard output, in one write unless the system
// takes fewer: the answer to --help or --version, the whole of a process
// that runs no listing. Returns 0 or the error number.
int32_t WriteStandardOutput(const char* text, uint32_t count);

// ---- The console's conventions: each system's own ----

// How a person asks a command for its usage besides --help ("/?" on
// Windows; nothing more on Linux), and how the lines a person reads on the
// console end: as the system's own commands end theirs, CR LF on Windows, LF
// on Linux. (The error line is the programs' record, CR LF on both.)
#if defined(_WIN32)
inline constexpr const char* HelpSwitch = "/?";
inline constexpr const char* ConsoleLineEnd = "\r\n";
#else
inline constexpr const char* HelpSwitch = nullptr;
inline constexpr const char* ConsoleLineEnd = "\n";
#endif

// ---- The end of a run: the shared half ----

// The calling thread ends the run: from here on no stop request starts a
// stop of its own; one that comes is held, or merges with the end under
// way. When another thread has claimed the end already, this one stands
// still for good. The first call of an end holds the requests; later calls
// of the same end only find it claimed.
void ClaimEnd();
// Flushes the gathered bytes now if they are a disk file's, ignoring a
// failure: a disk write ends by itself, so they go before anything of the
// end that can wait for ever, and no stop request can cost them. The
// requests stay held meanwhile.
void FlushDiskFile();
// Writes the error line (`count` bytes) to standard output in one write,
// whose result is ignored. While that write can wait (standard output is a
// terminal or a pipe that nobody drains: anything but a disk file), a stop
// request ends the process at once with `status`, and one that came since
// the claim does so before the write begins.
void WriteErrorLine(const char* line, uint32_t count, int32_t status);
// Only the last flush is left. If it can wait for ever (gathered bytes for a
// pipe whose reader may have stopped reading), a stop request from here on
// ends the process at once with `status`, and one that came since the claim
// does so now. Into a disk file the flush ends by itself: the requests stay
// held, and one that came meanwhile merges with the stop already under way.
void ArmExitAtOnce(int32_t status);
// Flushes every gathered byte, ignoring failures: the last thing the run does
// before it exits.
void FlushAll();

// ---- Locations: each system's layer ----

// A code address as a stable location: relative to the program's load address,
// modulo 2^32, never 0.
uint32_t CodeLocation(const void* address);
// An offset from an image's base as a location: modulo 2^32, and 1 for 0,
// since 0 means that no error line is due.
constexpr uint32_t LocationOf(uintptr_t offset) {
    const auto location = static_cast<uint32_t>(offset);
    return location == 0 ? 1 : location;
}

}  // namespace Platform
