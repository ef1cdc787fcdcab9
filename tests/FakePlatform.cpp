// The fake platform layer: every function of namespace Platform, over files in
// memory.
#include "FakePlatform.h"

#include <array>
#include <cerrno>
#include <map>
#include <optional>

namespace Fake {
namespace {

// One counter for each Call that Count is given below: the two opens, Read, HandOver, GatherSpace,
// FlushFile and Release. Count indexes with the enumerator's value unchecked, so a further kind of
// call needs a larger number here.
constexpr size_t CallKinds = 7;
constexpr uint32_t DefaultCodeLocation = 0x0000BEEF;

struct File {
    std::string contents;
    Platform::FileKind kind = Platform::FileKind::DiskOrPipe;
    // Copied from the handle after a read, so a test can still ask for it once the handle is
    // released.
    uint32_t readOffset = 0;
    Platform::Handle latestHandle = -1;
};

// Lives from Open to Release. It refers to its file by name, so the contents outlast the handle.
struct OpenHandle {
    std::string name;
    bool forWriting = false;
    uint32_t offset = 0;  // reading: next byte of the file to deliver
};

// A scripted error. nth counts from 1, because Count raises its counter before comparing.
struct Failure {
    Call call;
    uint32_t nth;
    int32_t error;
};

struct State {
    std::map<std::string, File> files;
    std::map<Platform::Handle, OpenHandle> open;
    // Only ever raised between resets, so a released number is not handed out again and a late use
    // of it shows up as a misuse.
    Platform::Handle nextHandle = 10;
    std::array<uint32_t, CallKinds> calls{};
    std::vector<Failure> failures;
    // 0 means no limit beyond the caller's capacity.
    uint32_t readChunk = 0;
    uint32_t codeLocation = DefaultCodeLocation;
    // The gather buffer that writers building text in place fill.
    std::vector<uint8_t> gather = std::vector<uint8_t>(4096 + Platform::GatherSlack);
    // The room offered to writers; the buffer itself is longer by GatherSlack, which GatherSpace
    // leaves out of the room it reports.
    uint32_t gatherCapacity = 4096;
    uint32_t gatherUsed = 0;
    // The handle whose text is being gathered, or -1 when there is none.
    Platform::Handle gatherHandle = -1;
    std::vector<EventRecord> events;
    std::vector<HandOverRecord> handOvers;
    std::vector<ReadRecord> reads;
    std::string standardOutput;
    uint32_t standardOutputWrites = 0;
    Platform::StopHandler stopHandler{};
    int32_t exitAtOnceStatus = -1;
    int32_t errorLineStatus = -1;
    std::optional<Event> faultAt;
    Platform::StopCause faultCause = Platform::StopCause::Other;
    std::optional<Event> requestAt;
    Platform::StopCause requestCause = Platform::StopCause::Other;
    uint32_t lostRequests = 0;
    std::vector<const void*> codeAddresses;
    std::vector<std::string> misuses;
};

State& state() {
    static State s;
    return s;
}

// Counts the call and gives the error scripted for it, or 0.
int32_t Count(Call call) {
    State& s = state();
    // With an error scripted for the second Read, the first Read gets nth 1 and returns 0, the
    // second gets the error, and the third returns 0 again.
    const uint32_t nth = ++s.calls[static_cast<size_t>(call)];
    for (const Failure& failure : s.failures)
        if (failure.call == call && failure.nth == nth) return failure.error;
    return 0;
}

void Log(Event event, Platform::Handle handle = -1) { state().events.push_back({event, handle}); }

// Runs the stop handler, as a fault would, when `event` is the one a test
// chose; once.
void FaultIfChosen(Event event) {
    State& s = state();
    // An empty faultAt equals no event. Without an installed handler the choice stays armed for a
    // later call.
    if (s.faultAt != event || s.stopHandler.run == nullptr) return;
    // Cleared before the handler runs, since the handler's own way out may come through the same
    // platform call again and would otherwise fault there without end.
    s.faultAt.reset();
    (void)s.stopHandler.decide(s.faultCause, 0xFA17);
    // The answer of decide is ignored: a fault cannot be resumed, so the handler runs even when an
    // earlier stop has fixed the code. When it ends in ExitProcess, the exception thrown there
    // unwinds through the interrupted platform call, whose remaining steps are skipped.
    s.stopHandler.run(s.faultCause, 0xFA17);
}

// A stop request when `event` is the one a test chose; once.
void RequestIfChosen(Event event) {
    State& s = state();
    if (s.requestAt != event || s.stopHandler.run == nullptr) return;
    s.requestAt.reset();
    // Unlike a fault, a request can lose. When decide returns false it is only counted, and the
    // platform call it interrupted carries on as usual.
    if (!s.stopHandler.decide(s.requestCause, 0x5E2D)) {
        ++s.lostRequests;
        return;
    }
    s.stopHandler.run(s.requestCause, 0x5E2D);
}

// Looks up an open handle and checks its direction. A handle that is unknown, released or opened
// the other way is noted as a misuse and gives null, which the callers that report errors turn
// into EBADF.
OpenHandle* Find(Platform::Handle handle, bool forWriting, const char* what) {
    State& s = state();
    const auto found = s.open.find(handle);
    if (found == s.open.end() || found->second.forWriting != forWriting) {
        s.misuses.push_back(std::string(what) + " of handle " + std::to_string(handle));
        return nullptr;
    }
    return &found->second;
}

Platform::Handle Open(const std::string& name, bool forWriting) {
    State& s = state();
    const Platform::Handle handle = s.nextHandle++;
    s.open[handle] = OpenHandle{name, forWriting, 0};
    s.files[name].latestHandle = handle;
    return handle;
}

}  // namespace

// Clears scripted failures, call counts and the stop handler along with the files, so scripting
// has to come after it.
void Reset() { state() = State{}; }

// Replaces a file of the same name whole, its read offset and latest handle included.
void AddFile(const std::string& name, const std::string& contents, Platform::FileKind kind) {
    state().files[name] = File{contents, kind, 0, -1};
}

bool FileExists(const std::string& name) { return state().files.contains(name); }

// A missing file and an empty one both give an empty string; FileExists tells them apart.
std::string FileContents(const std::string& name) {
    const auto found = state().files.find(name);
    return found == state().files.end() ? std::string() : found->second.contents;
}

uint32_t ReadOffset(const std::string& name) {
    const auto found = state().files.find(name);
    return found == state().files.end() ? 0 : found->second.readOffset;
}

Platform::Handle HandleOf(const std::string& name) {
    const auto found = state().files.find(name);
    return found == state().files.end() ? -1 : found->second.latestHandle;
}

// nth is counted from the last Reset, not from this call. Scripts add up, and the earliest one
// that matches wins.
void FailCall(Call call, uint32_t nth, int32_t error) { state().failures.push_back({call, nth, error}); }

void SetReadChunk(uint32_t bytes) { state().readChunk = bytes; }

void SetGatherCapacity(uint32_t bytes) {
    state().gatherCapacity = bytes;
    // Resizing may move the buffer, so space obtained from GatherSpace before this must not be
    // used afterwards.
    state().gather.assign(bytes + Platform::GatherSlack, 0);
    state().gatherUsed = 0;
}

void FaultAt(Event event, Platform::StopCause cause) {
    state().faultAt = event;
    state().faultCause = cause;
}

void RequestAt(Event event, Platform::StopCause cause) {
    state().requestAt = event;
    state().requestCause = cause;
}

uint32_t LostRequests() { return state().lostRequests; }

void SetCodeLocation(uint32_t location) { state().codeLocation = location; }

uint32_t CallCount(Call call) { return state().calls[static_cast<size_t>(call)]; }

const std::vector<EventRecord>& Events() { return state().events; }

const std::vector<HandOverRecord>& HandOvers() { return state().handOvers; }

const std::vector<ReadRecord>& Reads() { return state().reads; }

namespace {
// Events are logged on entry to a platform call, so the list includes calls that then failed.
std::vector<Platform::Handle> HandlesOf(Event event) {
    std::vector<Platform::Handle> handles;
    for (const EventRecord& record : state().events)
        if (record.event == event) handles.push_back(record.handle);
    return handles;
}
}  // namespace

std::vector<Platform::Handle> Flushes() { return HandlesOf(Event::FlushFile); }

std::vector<Platform::Handle> Releases() { return HandlesOf(Event::Release); }

const std::string& StandardOutput() { return state().standardOutput; }

uint32_t StandardOutputWrites() { return state().standardOutputWrites; }

Platform::StopHandler InstalledStopHandler() { return state().stopHandler; }
int32_t ExitAtOnceStatus() { return state().exitAtOnceStatus; }
int32_t ErrorLineStatus() { return state().errorLineStatus; }

const std::vector<const void*>& CodeAddresses() { return state().codeAddresses; }

const std::vector<std::string>& Misuses() { return state().misuses; }

}  // namespace Fake

namespace Platform {

using Fake::Call;
using Fake::Event;

int32_t OpenForReading(const char* name, Handle& handle) {
    Fake::Log(Event::OpenForReading);
    // A scripted failure comes before the lookup and leaves the caller's handle untouched.
    if (const int32_t error = Fake::Count(Call::OpenForReading); error != 0) return error;
    auto& files = Fake::state().files;
    const auto found = files.find(name);
    if (found == files.end()) return ENOENT;
    found->second.readOffset = 0;
    handle = Fake::Open(name, false);
    return 0;
}

int32_t OpenForWriting(const char* name, Handle& handle, FileKind& kind) {
    Fake::Log(Event::OpenForWriting);
    if (const int32_t error = Fake::Count(Call::OpenForWriting); error != 0) return error;
    Fake::File& file = Fake::state().files[name];
    // Emptied only once the scripted failure is past, so a failed open keeps the old contents.
    file.contents.clear();
    kind = file.kind;
    handle = Fake::Open(name, true);
    return 0;
}

int32_t Read(Handle handle, uint8_t* bytes, uint32_t capacity, uint32_t& delivered) {
    Fake::Log(Event::Read, handle);
    auto& reads = Fake::state().reads;
    if (const int32_t error = Fake::Count(Call::Read); error != 0) {
        delivered = 0;
        reads.push_back({handle, capacity, 0, error});
        return error;
    }
    Fake::OpenHandle* open = Fake::Find(handle, false, "Read");
    if (open == nullptr) {
        delivered = 0;
        reads.push_back({handle, capacity, 0, EBADF});
        return EBADF;
    }
    Fake::File& file = Fake::state().files[open->name];
    const auto left = static_cast<uint32_t>(file.contents.size()) - open->offset;
    uint32_t count = capacity < left ? capacity : left;
    const uint32_t chunk = Fake::state().readChunk;
    // With 10 bytes left, a capacity of 128 and a chunk of 4, successive reads deliver 4, 4, 2 and
    // then 0. The end of the file is that 0 with no error.
    if (chunk != 0 && chunk < count) count = chunk;
    file.contents.copy(reinterpret_cast<char*>(bytes), count, open->offset);
    open->offset += count;
    file.readOffset = open->offset;
    delivered = count;
    reads.push_back({handle, capacity, count, 0});
    return 0;
}

int32_t HandOver(Handle handle, const uint8_t* bytes, uint32_t count, WriteMode mode) {
    Fake::Log(Event::HandOver, handle);
    // Copied before the outcome is known, so a failed hand-over is still recorded with its bytes
    // although the file gets none of them.
    const std::string run(reinterpret_cast<const char*>(bytes), count);
    auto& handOvers = Fake::state().handOvers;
    if (const int32_t error = Fake::Count(Call::HandOver); error != 0) {
        handOvers.push_back({handle, run, mode, error});
        return error;
    }
    const Fake::OpenHandle* open = Fake::Find(handle, true, "HandOver");
    if (open == nullptr) {
        handOvers.push_back({handle, run, mode, EBADF});
        return EBADF;
    }
    Fake::state().files[open->name].contents += run;
    handOvers.push_back({handle, run, mode, 0});
    return 0;
}

int32_t GatherSpace(Handle handle, uint32_t count, uint8_t*& space, uint32_t& room) {
    Fake::Log(Event::GatherSpace, handle);
    Fake::State& s = Fake::state();
    (void)Fake::Find(handle, true, "GatherSpace");
    int32_t error = 0;
    // With capacity 4096 and 4000 used, a count of 96 still fits, while 100 empties the buffer and
    // offers all 4096. Scripted failures count only these emptyings, not the calls that find room.
    if (s.gatherHandle != handle || s.gatherCapacity - s.gatherUsed < count) {
        // The committed bytes already reached the fake file; a flush only
        // empties the buffer, and may be scripted to fail.
        error = Fake::Count(Call::GatherSpace);
        s.gatherUsed = 0;
        s.gatherHandle = handle;
    }
    // Set even when an error is returned, so the caller has somewhere to write either way.
    space = s.gather.data() + s.gatherUsed;
    room = s.gatherCapacity - s.gatherUsed;
    return error;
}

// Commits bytes already written at the space GatherSpace last gave, and takes the handle from that
// call. It has no error to return; a failed flush is reported by a later GatherSpace.
void HandOverInPlace(uint32_t count) {
    Fake::State& s = Fake::state();
    const Handle handle = s.gatherHandle;
    Fake::Log(Event::HandOverInPlace, handle);
    if (handle == -1 || count > s.gatherCapacity - s.gatherUsed) {
        s.misuses.push_back("HandOverInPlace of " + std::to_string(count) + " bytes to handle " +
                            std::to_string(handle));
        return;
    }
    // Must be read before gatherUsed moves on, as the text starts at the old value.
    const std::string run(reinterpret_cast<const char*>(s.gather.data() + s.gatherUsed), count);
    s.gatherUsed += count;
    if (const Fake::OpenHandle* open = Fake::Find(handle, true, "HandOverInPlace"); open != nullptr)
        s.files[open->name].contents += run;
    s.handOvers.push_back({handle, run, WriteMode::Gathered, 0});
}

int32_t FlushFile(Handle handle) {
    Fake::Log(Event::FlushFile, handle);
    if (const int32_t error = Fake::Count(Call::FlushFile); error != 0) return error;
    return Fake::Find(handle, true, "FlushFile") == nullptr ? EBADF : 0;
}

int32_t Release(Handle handle) {
    Fake::Log(Event::Release, handle);
    auto& open = Fake::state().open;
    // Remembered before the erase, which would make a good handle look unknown.
    const bool known = open.contains(handle);
    if (!known) Fake::state().misuses.push_back("Release of handle " + std::to_string(handle));
    // As on Linux, the handle is gone even when the release reports a failure.
    open.erase(handle);
    // The next GatherSpace then starts with an empty buffer, whichever handle it is for.
    if (Fake::state().gatherHandle == handle) {
        Fake::state().gatherHandle = -1;
        Fake::state().gatherUsed = 0;
    }
    if (const int32_t error = Fake::Count(Call::Release); error != 0) return error;
    return known ? 0 : EBADF;
}

int32_t NameTooLongError() { return ENAMETOOLONG; }

void WriteErrorLine(const char* line, uint32_t count, int32_t status) {
    Fake::Log(Event::StandardOutput);
    // Comes before the append, so a fault here leaves no part of the interrupted line and the
    // handler's own line is the only one.
    Fake::FaultIfChosen(Event::StandardOutput);
    Fake::state().standardOutput.append(line, count);
    ++Fake::state().standardOutputWrites;
    Fake::state().errorLineStatus = status;
}

void InstallStopHandler(StopHandler stop) {
    Fake::Log(Event::InstallStopHandler);
    Fake::state().stopHandler = stop;
}

void RemoveStopHandler() {
    Fake::Log(Event::RemoveStopHandler);
    // With run null, a fault or request chosen for a later event no longer fires.
    Fake::state().stopHandler = {};
}

void ClaimEnd() { Fake::Log(Event::ClaimEnd); }
void FlushDiskFile() {
    Fake::Log(Event::FlushDiskFile);
    // The request goes first; if it loses, a fault chosen for the same event still follows.
    Fake::RequestIfChosen(Event::FlushDiskFile);
    Fake::FaultIfChosen(Event::FlushDiskFile);
}
void ArmExitAtOnce(int32_t status) {
    Fake::Log(Event::ArmExitAtOnce);
    Fake::state().exitAtOnceStatus = status;
}

void FlushAll() {
    Fake::Log(Event::FlushAll);
    Fake::FaultIfChosen(Event::FlushAll);
}

void ExitProcess(int32_t status) {
    Fake::Log(Event::ExitProcess);
    // Stands in for not returning: the exception carries the status up to the test, and the event
    // logged just before stays the last one.
    throw Fake::ProcessExit{status};
}

uint32_t CodeLocation(const void* address) {
    Fake::Log(Event::CodeLocation);
    // Both come before the address is recorded, so a stop that leaves from here adds no entry to
    // codeAddresses and its caller gets no location. After a lost request the call still does
    // both.
    Fake::RequestIfChosen(Event::CodeLocation);
    Fake::FaultIfChosen(Event::CodeLocation);
    Fake::state().codeAddresses.push_back(address);
    return Fake::state().codeLocation;
}

}  // namespace Platform
