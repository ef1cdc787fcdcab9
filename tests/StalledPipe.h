// "output.txt" as a FIFO whose reader the test holds: left unread, the run's
// writes wait once the pipe is full; read, it shows every byte the run sent.
#pragma once

#include <filesystem>
#include <string>

class StalledPipe {
public:
    // Makes the FIFO at `path` and opens its reading end first, without
    // waiting, so that the program's open does not wait for a reader.
    explicit StalledPipe(const std::filesystem::path& path);
    ~StalledPipe();
    StalledPipe(const StalledPipe&) = delete;
    StalledPipe& operator=(const StalledPipe&) = delete;

    int reader() const { return reader_; }

    // Until the pipe holds `bytes` unread bytes (or all it can hold, when
    // `bytes` is 0), for at most `seconds`: the writer is then blocked.
    bool WaitUntilFull(int bytes = 0, double seconds = 30) const;
    // What the pipe can hold now: the writer may have raised it.
    int capacity() const;
    // Makes the pipe hold `capacity` bytes and fills it, before any writer
    // comes: its first write then waits, as on a stdout nobody drains.
    // False when the system refused either.
    bool Fill(int capacity) const;
    // Everything the writer sends until it closes its end.
    std::string ReadToEnd() const;
    // The first `bytes` the writer sends, or fewer if it closes its end first.
    std::string Read(size_t bytes) const;
    // The reader goes away: the writer's next write fails.
    void Close();

private:
    std::filesystem::path path_;
    int reader_ = -1;
};
