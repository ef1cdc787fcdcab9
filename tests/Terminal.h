// A pseudo-terminal of a test's own: a character device that no other
// process on the machine uses.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

// A pseudo-terminal in raw mode, so that the line discipline passes bytes
// through unchanged.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        name_ = ::ptsname(master_);
        // Held open, so that the terminal outlives the program's close.
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0) return;
        ::cfmakeraw(&mode);
        ::tcsetattr(slave_, TCSANOW, &mode);
    }
    ~Terminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return slave_ >= 0; }
    int slave() const { return slave_; }
    int master() const { return master_; }
    const std::string& name() const { return name_; }

    // Reads what arrives until `bytes` bytes came or nothing more comes.
    std::string Read(size_t bytes) const {
        std::string received;
        char chunk[4096];
        while (received.size() < bytes) {
            pollfd ready{master_, POLLIN, 0};
            if (::poll(&ready, 1, 2000) <= 0) break;
            const ssize_t got = ::read(master_, chunk, sizeof chunk);
            if (got <= 0) break;
            received.append(chunk, static_cast<size_t>(got));
        }
        return received;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};
