// The FIFO a test holds as "output.txt".
#include "StalledPipe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

StalledPipe::StalledPipe(const std::filesystem::path& path) : path_(path) {
    if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
    // Not inherited by the run: a writer that held a reading end itself
    // would never see the reader go.
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0) throw std::runtime_error("cannot open the FIFO");
}

StalledPipe::~StalledPipe() { Close(); }

int StalledPipe::capacity() const { return ::fcntl(reader_, F_GETPIPE_SZ); }

bool StalledPipe::Fill(int capacity) const {
    if (::fcntl(reader_, F_SETPIPE_SZ, capacity) < capacity) return false;
    // An end of the test's own, not inherited and closed again: the run's
    // writes must be the only ones.
    const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) return false;
    // Pages while they fit, then bytes: a write of a page is all or nothing.
    const std::string page(4096, '#');
    while (::write(writer, page.data(), page.size()) > 0) {}
    while (::write(writer, page.data(), 1) > 0) {}
    const bool full = errno == EAGAIN;
    ::close(writer);
    return full;
}

// The capacity is asked on every look: a writer raises it right after its
// open, so a size taken before would call a pipe full that is far from it.
bool StalledPipe::WaitUntilFull(int bytes, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int waiting = 0;
        if (::ioctl(reader_, FIONREAD, &waiting) != 0) return false;
        if (waiting > 0 && waiting >= (bytes != 0 ? bytes : capacity())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string StalledPipe::ReadToEnd() const { return Read(SIZE_MAX); }

std::string StalledPipe::Read(size_t bytes) const {
    ::fcntl(reader_, F_SETFL, 0);
    std::string got;
    char chunk[65536];
    while (got.size() < bytes) {
        const ssize_t count = ::read(reader_, chunk, std::min(sizeof chunk, bytes - got.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        got.append(chunk, static_cast<size_t>(count));
    }
    return got;
}

void StalledPipe::Close() {
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
}
