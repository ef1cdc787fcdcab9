// The Windows platform layer on real files and pipes: the share rules, the
// error numbers, the kinds, the end of a pipe and the gathering.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform.h"
#include "Win32.h"

namespace {

namespace fs = std::filesystem;

// Runs the Windows platform layer against real files, a device and pipes, and compares its results
// with the system's own error numbers. Each test gets a fresh directory, opens a handle through
// Platform, moves bytes with it and releases it. What reached the disk is read back through a
// separate standard stream, so the layer's own reading is not used to confirm its writing. The
// last test needs no files and stands outside the fixture.
class Win32Platform : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keep test processes that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("quorvane-" + std::to_string(::GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a directory left by an earlier run may still be here.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code the removal does not throw: a directory that cannot be deleted leaves
        // the test's result alone.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Path(const char* name) const { return (dir_ / name).string(); }
    // Binary mode keeps CR LF as two bytes. A file that is missing or cannot be opened also gives
    // "".
    std::string Contents(const char* name) const {
        std::ifstream file(dir_ / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    void Put(const char* name, const std::string& bytes) const {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the test opens it.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    fs::path dir_;
};

const uint8_t Bytes[] = {'a', 'b', 'c'};

// An open for writing whose kind the test does not look at.
int32_t OpenForWriting(const char* name, Platform::Handle& handle) {
    Platform::FileKind kind{};
    return Platform::OpenForWriting(name, handle, kind);
}

TEST_F(Win32Platform, OpenFailuresGiveTheSystemsNumbers) {
    Platform::Handle handle = -1;
    EXPECT_EQ(Platform::OpenForReading(Path("missing").c_str(), handle), ERROR_FILE_NOT_FOUND);
    // Here a directory on the way is missing, not just the last name, which Windows reports as 3
    // instead of 2.
    EXPECT_EQ(Platform::OpenForReading(Path("no/such/missing").c_str(), handle),
              ERROR_PATH_NOT_FOUND);
    fs::create_directory(dir_ / "directory");
    EXPECT_EQ(Platform::OpenForReading(Path("directory").c_str(), handle), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenForWriting(Path("directory").c_str(), handle), ERROR_ACCESS_DENIED);
    // INVALID_HANDLE_VALUE is -1 as well, so a failed open may leave the handle alone or store
    // that value.
    EXPECT_EQ(handle, -1);
}

// A file being written can be neither opened again for writing, nor emptied
// by the attempt, nor read; a file being read can be read but not written.
TEST_F(Win32Platform, ShareRulesRefuseASecondWriterAndKeepItsFile) {
    Platform::Handle writer = -1;
    ASSERT_EQ(OpenForWriting(Path("file").c_str(), writer), 0);
    // Direct, so that the three bytes are in the file before the competing opens; gathered ones
    // would not be there yet.
    ASSERT_EQ(Platform::HandOver(writer, Bytes, 3, Platform::WriteMode::Direct), 0);
    Platform::Handle other = -1;
    EXPECT_EQ(OpenForWriting(Path("file").c_str(), other), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Platform::OpenForReading(Path("file").c_str(), other), ERROR_SHARING_VIOLATION);
    // Had the refused open emptied the file first, this would be "". The stream can read while the
    // writer is open, so the writer's own share mode lets readers in.
    EXPECT_EQ(Contents("file"), "abc");
    ASSERT_EQ(Platform::Release(writer), 0);

    Platform::Handle reader = -1;
    Platform::Handle second = -1;
    ASSERT_EQ(Platform::OpenForReading(Path("file").c_str(), reader), 0);
    EXPECT_EQ(Platform::OpenForReading(Path("file").c_str(), second), 0);
    EXPECT_EQ(OpenForWriting(Path("file").c_str(), other), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Platform::Release(second), 0);
    EXPECT_EQ(Platform::Release(reader), 0);
    EXPECT_EQ(Contents("file"), "abc");
}

TEST_F(Win32Platform, OpenForWritingEmptiesAnExistingFile) {
    Put("file", "earlier");
    Platform::Handle handle = -1;
    // Nothing is written before the release, so the emptying is the open's own work.
    ASSERT_EQ(OpenForWriting(Path("file").c_str(), handle), 0);
    EXPECT_EQ(Platform::Release(handle), 0);
    EXPECT_EQ(Contents("file"), "");
}

TEST_F(Win32Platform, KindsOfFiles) {
    Platform::Handle handle = -1;
    Platform::FileKind kind{};
    // NUL is a device name, not a file in the test's directory, hence no Path.
    ASSERT_EQ(Platform::OpenForWriting("NUL", handle, kind), 0);
    EXPECT_EQ(kind, Platform::FileKind::CharacterDevice);
    EXPECT_EQ(Platform::Release(handle), 0);
    ASSERT_EQ(Platform::OpenForWriting(Path("file").c_str(), handle, kind), 0);
    EXPECT_EQ(kind, Platform::FileKind::DiskOrPipe);
    EXPECT_EQ(Platform::Release(handle), 0);

    const std::string pipeName = "\\\\.\\pipe\\quorvane-kinds-" + std::to_string(::GetCurrentProcessId());
    // The pipe must exist before the open below, which connects as its client. Inbound means that
    // the client writes and this end reads.
    const HANDLE readEnd = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                              4096, 0, nullptr);
    ASSERT_NE(readEnd, INVALID_HANDLE_VALUE);
    ASSERT_EQ(Platform::OpenForWriting(pipeName.c_str(), handle, kind), 0);
    EXPECT_EQ(kind, Platform::FileKind::DiskOrPipe);
    EXPECT_EQ(Platform::Release(handle), 0);
    ::CloseHandle(readEnd);
}

// ERROR_BROKEN_PIPE is no failure but the end of the input.
TEST_F(Win32Platform, ClosedPipeIsTheEndOfTheInput) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    DWORD written = 0;
    // Two bytes fit the pipe's buffer, so the write returns though nobody is reading yet.
    ASSERT_TRUE(::WriteFile(writeEnd, "12", 2, &written, nullptr));
    ::CloseHandle(writeEnd);
    // From here the handle belongs to the platform layer, and Release closes it.
    const auto handle = reinterpret_cast<Platform::Handle>(readEnd);
    uint8_t buffer[128];
    uint32_t delivered = 0;
    EXPECT_EQ(Platform::Read(handle, buffer, sizeof buffer, delivered), 0);
    EXPECT_EQ(delivered, 2u);
    // A value no read here could leave, so the 0 below shows that Read sets the count at the end
    // too.
    delivered = 99;
    EXPECT_EQ(Platform::Read(handle, buffer, sizeof buffer, delivered), 0);
    EXPECT_EQ(delivered, 0u);
    EXPECT_EQ(Platform::Release(handle), 0);
}

TEST_F(Win32Platform, ReadGivesAtMostTheCapacityThenTheEnd) {
    // 200 bytes in reads of 128: 128, then the remaining 72, then 0 for the end.
    Put("file", std::string(200, 'x'));
    Platform::Handle handle = -1;
    ASSERT_EQ(Platform::OpenForReading(Path("file").c_str(), handle), 0);
    uint8_t buffer[128];
    uint32_t delivered = 0;
    EXPECT_EQ(Platform::Read(handle, buffer, 128, delivered), 0);
    EXPECT_EQ(delivered, 128u);
    EXPECT_EQ(Platform::Read(handle, buffer, 128, delivered), 0);
    EXPECT_EQ(delivered, 72u);
    EXPECT_EQ(Platform::Read(handle, buffer, 128, delivered), 0);
    EXPECT_EQ(delivered, 0u);
    EXPECT_EQ(Platform::Release(handle), 0);
}

// Gathered bytes reach the file at the flush, not before; the release drops
// what no flush sent.
TEST_F(Win32Platform, GatheredBytesReachTheFileAtTheFlush) {
    Platform::Handle handle = -1;
    ASSERT_EQ(OpenForWriting(Path("file").c_str(), handle), 0);
    ASSERT_EQ(Platform::HandOver(handle, Bytes, 3, Platform::WriteMode::Gathered), 0);
    EXPECT_EQ(Contents("file"), "");
    EXPECT_EQ(Platform::FlushFile(handle), 0);
    EXPECT_EQ(Contents("file"), "abc");
    ASSERT_EQ(Platform::HandOver(handle, Bytes, 3, Platform::WriteMode::Gathered), 0);
    EXPECT_EQ(Platform::Release(handle), 0);
    // Still three bytes: the second gathering would have made it "abcabc".
    EXPECT_EQ(Contents("file"), "abc");
}

// A direct write sends what was gathered for the file first, in order.
TEST_F(Win32Platform, DirectWriteFollowsTheGatheredBytes) {
    Platform::Handle handle = -1;
    ASSERT_EQ(OpenForWriting(Path("file").c_str(), handle), 0);
    ASSERT_EQ(Platform::HandOver(handle, Bytes, 2, Platform::WriteMode::Gathered), 0);
    // Sent out of order, the bytes would read "cab". The check comes before the release, so the
    // direct write alone must have sent all three.
    ASSERT_EQ(Platform::HandOver(handle, Bytes + 2, 1, Platform::WriteMode::Direct), 0);
    EXPECT_EQ(Contents("file"), "abc");
    EXPECT_EQ(Platform::Release(handle), 0);
}

// A location is the address less the base of the image it lies in, the
// program's or a system library's, whatever the base: the 32-bit program's
// is 0x400000, so an absolute address would pass any test of mere size.
TEST(Win32PlatformLocation, CodeLocationIsRelativeToTheProgramsImage) {
    static const int InTheImage = 1;
    const auto program = reinterpret_cast<uintptr_t>(::GetModuleHandleA(nullptr));
    const auto address = reinterpret_cast<uintptr_t>(&InTheImage);
    EXPECT_EQ(Platform::CodeLocation(&InTheImage), static_cast<uint32_t>(address - program));
    EXPECT_EQ(Platform::Win32::ImageLocation(&InTheImage), static_cast<uint32_t>(address - program));

    const void* inLibrary = reinterpret_cast<const void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetCurrentProcessId"));
    HMODULE library = nullptr;
    ASSERT_TRUE(::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                     static_cast<LPCSTR>(inLibrary), &library));
    ASSERT_NE(library, ::GetModuleHandleA(nullptr));
    EXPECT_EQ(Platform::Win32::ImageLocation(inLibrary),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(inLibrary) - reinterpret_cast<uintptr_t>(library)));
}

}  // namespace
