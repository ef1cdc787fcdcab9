// The Windows platform layer in-process, with its system calls replaced
// where Wine cannot be made to fail them: each error a file operation can
// meet on Windows, through the text file variables above the layer, with
// the code it leaves pending and the exact bytes that reach the file. Every
// call not scripted to fail is the real one, on a real file.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GatherBuffer.h"
#include "Platform.h"
#include "SystemCalls.h"
#include "TextFile.h"

namespace {

namespace fs = std::filesystem;
using Platform::Win32::RealSystemCalls;
using Platform::Win32::systemCalls;

// What the N-th WriteFile does instead of taking everything it is given:
// take `amount` bytes and succeed, or take `amount` bytes and then fail
// with `error` (a disk that fills in the middle of a write).
struct WriteBehaviour {
    uint32_t nth;
    uint32_t amount;
    DWORD error = 0;
};

// The system under the layer, as the replaced calls below play it: the
// failures they answer with, and what each call was asked.
struct FakeKernel {
    DWORD createError = 0;    // CreateFileA fails with it
    DWORD readError = 0;      // ReadFile fails with it, after the real read's bytes
    DWORD closeError = 0;     // CloseHandle fails with it, after the real close
    DWORD fileType = 0;       // GetFileType answers it, when not 0
    DWORD fileTypeError = 0;  // GetFileType answers FILE_TYPE_UNKNOWN with it
    std::vector<WriteBehaviour> script;
    std::vector<DWORD> writeSizes;  // what each WriteFile was asked to take
    uint32_t reads = 0;
};
FakeKernel kernel;

HANDLE WINAPI FakeCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD attributes, HANDLE templateFile) {
    if (kernel.createError == 0)
        return RealSystemCalls.CreateFileA(name, access, share, security, disposition, attributes, templateFile);
    ::SetLastError(kernel.createError);
    return INVALID_HANDLE_VALUE;
}

// The real read, whose bytes count; then the failure, when one is scripted
// for the read after them.
BOOL WINAPI FakeReadFile(HANDLE file, void* bytes, DWORD count, DWORD* delivered, OVERLAPPED* overlapped) {
    ++kernel.reads;
    if (kernel.readError == 0 || kernel.reads == 1) return RealSystemCalls.ReadFile(file, bytes, count, delivered, overlapped);
    *delivered = 0;
    ::SetLastError(kernel.readError);
    return FALSE;
}

BOOL WINAPI FakeWriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, OVERLAPPED* overlapped) {
    kernel.writeSizes.push_back(count);
    const auto nth = static_cast<uint32_t>(kernel.writeSizes.size());
    for (const WriteBehaviour& b : kernel.script) {
        if (b.nth != nth) continue;
        DWORD took = 0;
        if (b.amount != 0 && !RealSystemCalls.WriteFile(file, bytes, b.amount < count ? b.amount : count, &took, overlapped))
            return FALSE;
        *written = took;
        if (b.error == 0) return TRUE;
        ::SetLastError(b.error);
        return FALSE;
    }
    return RealSystemCalls.WriteFile(file, bytes, count, written, overlapped);
}

BOOL WINAPI FakeCloseHandle(HANDLE handle) {
    const BOOL closed = RealSystemCalls.CloseHandle(handle);
    if (kernel.closeError == 0) return closed;
    ::SetLastError(kernel.closeError);
    return FALSE;
}

DWORD WINAPI FakeGetFileType(HANDLE file) {
    if (kernel.fileTypeError != 0) {
        ::SetLastError(kernel.fileTypeError);
        return FILE_TYPE_UNKNOWN;
    }
    return kernel.fileType != 0 ? kernel.fileType : RealSystemCalls.GetFileType(file);
}

// A listing of `lines` lines through a text file variable, as the programs
// write theirs, stopping at the first failed statement as CheckIo would.
// Returns what the frame gave the file, whether or not the file took it.
std::string WriteListing(TextFile& file, int lines) {
    std::string handed;
    for (int line = 0; line < lines && PendingIoError == 0; ++line) {
        WriteInteger(file, line);
        WriteCharacter(file, ' ');
        EndWriteStatement(file);
        if (PendingIoError != 0) break;
        WriteLineEnd(file);
        handed += std::to_string(line) + " \r\n";
    }
    return handed;
}

class Win32Layer : public ::testing::Test {
protected:
    void SetUp() override {
        kernel = FakeKernel{};
        systemCalls = RealSystemCalls;
        systemCalls.CreateFileA = FakeCreateFile;
        systemCalls.ReadFile = FakeReadFile;
        systemCalls.WriteFile = FakeWriteFile;
        systemCalls.CloseHandle = FakeCloseHandle;
        systemCalls.GetFileType = FakeGetFileType;
        PendingIoError = 0;
        dir_ = fs::temp_directory_path() /
               ("quorvane-layer-" + std::to_string(::GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        output_ = (dir_ / "output.txt").string();
        BindFileName(file_, output_.c_str());
    }
    void TearDown() override {
        kernel = FakeKernel{};
        if (file_.mode == FileMode::Writing || file_.mode == FileMode::Reading) {
            PendingIoError = 0;
            // A variable left open by a failed close still holds its handle.
            Platform::FlushAll();
            (void)Platform::Release(file_.handle);
        }
        systemCalls = RealSystemCalls;
        PendingIoError = 0;
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Output() const {
        std::ifstream in(output_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void PutOutput(const std::string& bytes) const { std::ofstream(output_, std::ios::binary) << bytes; }

    fs::path dir_;
    std::string output_;
    TextFile file_{};
};

// The open is refused: the code is the system's, the variable stays closed,
// and an earlier output.txt keeps its bytes.
TEST_F(Win32Layer, RefusedOpensKeepTheirCodeAndTheFile) {
    struct Case {
        const char* name;
        DWORD error;
    };
    const Case cases[] = {
        {"missing file", ERROR_FILE_NOT_FOUND},
        {"missing folder", ERROR_PATH_NOT_FOUND},
        {"access denied, or a directory", ERROR_ACCESS_DENIED},
        {"another process writes it", ERROR_SHARING_VIOLATION},
        {"no room for the entry", ERROR_DISK_FULL},
    };
    PutOutput("earlier\r\n");
    for (const Case& c : cases) {
        for (const bool writing : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (writing ? ", for writing" : ", for reading"));
            kernel.createError = c.error;
            PendingIoError = 0;
            if (writing)
                CreateForWriting(file_);
            else
                OpenForReading(file_);
            EXPECT_EQ(PendingIoError, static_cast<int32_t>(c.error));
            EXPECT_EQ(file_.mode, FileMode::Closed);
            EXPECT_EQ(Output(), "earlier\r\n");
        }
    }
}

// A write fails in the middle of a listing: the drain that flushed reports
// the system's code, and the file holds exactly what the system took, the
// bytes a short write took before the failure included.
TEST_F(Win32Layer, FailedWriteKeepsWhatTheSystemTookAndItsCode) {
    struct Case {
        const char* name;
        std::vector<WriteBehaviour> script;
        int32_t code;
        uint32_t kept;
    };
    const Case cases[] = {
        {"disk full", {{1, 0, ERROR_DISK_FULL}}, ERROR_DISK_FULL, 0},
        {"disk full after a part", {{1, 1000, ERROR_DISK_FULL}}, ERROR_DISK_FULL, 1000},
        {"disk full on the second write", {{1, 4096}, {2, 0, ERROR_DISK_FULL}}, ERROR_DISK_FULL, 4096},
        {"the pipe's reader went away", {{1, 0, ERROR_NO_DATA}}, ERROR_NO_DATA, 0},
        {"a pipe closed", {{1, 0, ERROR_BROKEN_PIPE}}, ERROR_BROKEN_PIPE, 0},
        {"another process locked the range", {{1, 0, ERROR_LOCK_VIOLATION}}, ERROR_LOCK_VIOLATION, 0},
        {"a write that took nothing", {{1, 0}}, ERROR_WRITE_FAULT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CreateForWriting(file_);
        ASSERT_EQ(PendingIoError, 0);
        kernel.script = c.script;
        // More than one gather buffer: the flush that makes room fails.
        const std::string handed = WriteListing(file_, 150000);
        ASSERT_GT(handed.size(), Platform::GatherCapacity);
        EXPECT_EQ(PendingIoError, c.code);
        EXPECT_EQ(Output(), handed.substr(0, c.kept));
    }
}

// Short writes are written on: every byte reaches the file once.
TEST_F(Win32Layer, ShortWritesLoseNothing) {
    for (const uint32_t amount : {1u, 128u, 4095u, 4096u, Platform::GatherCapacity - 1}) {
        SCOPED_TRACE(amount);
        TearDown();
        SetUp();
        CreateForWriting(file_);
        kernel.script = {{1, amount}, {2, amount}, {4, amount}};
        const std::string handed = WriteListing(file_, 150000);
        CloseTextFile(file_);
        EXPECT_EQ(PendingIoError, 0);
        EXPECT_EQ(file_.mode, FileMode::Closed);
        EXPECT_EQ(Output(), handed);
    }
}

// The close's last flush fails: its code stays pending, the variable open
// for writing, and the file holds what went before. A failed CloseHandle
// after a flush that went well: the whole listing is in the file, and the
// close reports the system's code.
TEST_F(Win32Layer, FailedCloseReportsItsCode) {
    CreateForWriting(file_);
    const std::string handed = WriteListing(file_, 100);
    kernel.script = {{1, 0, ERROR_DISK_FULL}};
    CloseTextFile(file_);
    EXPECT_EQ(PendingIoError, ERROR_DISK_FULL);
    EXPECT_EQ(file_.mode, FileMode::Writing);
    EXPECT_EQ(Output(), "");

    TearDown();
    SetUp();
    CreateForWriting(file_);
    const std::string listing = WriteListing(file_, 100);
    kernel.closeError = ERROR_DISK_FULL;
    CloseTextFile(file_);
    EXPECT_EQ(PendingIoError, ERROR_DISK_FULL);
    EXPECT_EQ(file_.mode, FileMode::Closed);
    EXPECT_EQ(Output(), listing);
}

// The kind of the new file: a failed GetFileType cannot tell it, and the
// open ends with 105, the file released; a character device takes each
// statement in a write of its own.
TEST_F(Win32Layer, KindOfTheNewFile) {
    kernel.fileTypeError = ERROR_INVALID_HANDLE;
    CreateForWriting(file_);
    EXPECT_EQ(PendingIoError, 105);
    EXPECT_EQ(file_.mode, FileMode::Closed);
    // Released: the file can be opened for writing again at once.
    kernel = FakeKernel{};
    PendingIoError = 0;
    CreateForWriting(file_);
    EXPECT_EQ(PendingIoError, 0);
    CloseTextFile(file_);

    kernel.fileType = FILE_TYPE_CHAR;
    CreateForWriting(file_);
    ASSERT_EQ(PendingIoError, 0);
    const std::string handed = WriteListing(file_, 3);
    CloseTextFile(file_);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(Output(), handed);
    // "0 " then "\r\n", each statement drained at once.
    EXPECT_EQ(kernel.writeSizes, (std::vector<DWORD>{2, 2, 2, 2, 2, 2}));
}

// A failed read stops the reading with the system's code; only a pipe whose
// writer closed it (ERROR_BROKEN_PIPE) is the end of the input.
// ERROR_HANDLE_EOF comes from no synchronous read of a disk file, which
// ends with a read of 0 bytes: from anything else it is a failure.
TEST_F(Win32Layer, FailedReadKeepsItsCodeAndABrokenPipeEndsTheInput) {
    struct Case {
        DWORD error;
        int32_t code;
    };
    const Case cases[] = {
        {ERROR_BROKEN_PIPE, 0},
        {ERROR_HANDLE_EOF, ERROR_HANDLE_EOF},
        {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION},
    };
    // One full buffer of the first number's line: the second number needs
    // a read of its own.
    PutOutput("12" + std::string(126, ' '));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        kernel = FakeKernel{};
        PendingIoError = 0;
        OpenForReading(file_);
        ASSERT_EQ(PendingIoError, 0);
        kernel.readError = c.error;
        EXPECT_EQ(ReadInteger(file_), 12);
        EXPECT_EQ(PendingIoError, 0);
        // The end of the input reads as 0, and so does a failed read.
        EXPECT_EQ(ReadInteger(file_), 0);
        EXPECT_EQ(PendingIoError, c.code);
        kernel.readError = 0;
        PendingIoError = 0;
        CloseTextFile(file_);
        EXPECT_EQ(PendingIoError, 0);
    }
}

// The seam answers whether this is Wine as the system does; the tests run
// under Wine.
TEST(Win32SystemCalls, TellWine) { EXPECT_TRUE(RealSystemCalls.UnderWine()); }

}  // namespace
