// The FIFO a test holds as "output.txt".
#include "StalledPipe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

StalledPipe::StalledPipe(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader_ < 0) throw std::runtime_error("cannot open the FIFO");
}

StalledPipe::~StalledPipe() { ::close(reader_); }

bool StalledPipe::WaitUntilFull(int bytes, double seconds) const {
    if (bytes == 0) bytes = ::fcntl(reader_, F_GETPIPE_SZ);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int waiting = 0;
        if (::ioctl(reader_, FIONREAD, &waiting) != 0) return false;
        if (waiting >= bytes) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string StalledPipe::ReadToEnd() const {
    ::fcntl(reader_, F_SETFL, 0);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(reader_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return bytes;
        bytes.append(chunk, static_cast<size_t>(got));
    }
}
