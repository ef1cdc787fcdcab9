// The help and the version. They are answered before the frame starts: no
// stop handler, no file, one write. A person reads them on the console, so
// their lines end as that system's own commands end theirs (Platform.h);
// the error line is the programs' record and ends with CR LF everywhere.
#include "CommandLine.h"

#include <cstdint>

#include "Platform.h"
#include "ProgramFrame.h"

namespace {

// Compared here rather than with strcmp: a run that answers nothing should
// not pay the loader for one more symbol to bind at its start.
bool Is(const char* argument, const char* option) {
    if (option == nullptr) return false;
    for (; *option != '\0'; ++argument, ++option)
        if (*argument != *option) return false;
    return *argument == '\0';
}

// The text is gathered whole and leaves in one write, so that a reader
// through a pipe receives it in one piece.
class ConsoleText {
public:
    // Appends `text`, each '\n' in it as the console's line end. The texts are
    // the program's own constants, far below the capacity; one that reached
    // it would be cut short, never written past the end.
    ConsoleText& operator<<(const char* text) {
        for (; *text != '\0'; ++text) {
            if (*text == '\n')
                Append(Platform::ConsoleLineEnd);
            else if (length_ < Capacity)
                bytes_[length_++] = *text;
        }
        return *this;
    }

    [[noreturn]] void WriteAndEnd() const {
        const int32_t error = Platform::WriteStandardOutput(bytes_, length_);
        Platform::ExitProcess(error == 0 ? 0 : ReportedCode(error));
    }

private:
    static constexpr uint32_t Capacity = 4096;

    void Append(const char* text) {
        for (; *text != '\0' && length_ < Capacity; ++text) bytes_[length_++] = *text;
    }

    char bytes_[Capacity]{};
    uint32_t length_ = 0;
};

// Not on the stack, and set up by the loader: no guard, no constructor.
constinit ConsoleText text;

}  // namespace

void AnswerCommandLine(int argc, const char* const* argv, const ProgramText& program) {
    if (argc != 2) return;
    const char* const argument = argv[1];
    if (Is(argument, "--version") || Is(argument, "-V")) {
        (text << program.name << " " << program.version << "\n").WriteAndEnd();
    }
    if (Is(argument, "--help") || Is(argument, "-h") || Is(argument, Platform::HelpSwitch)) {
        text << "Usage: " << program.name << "\n"
             << "       " << program.name << " ";
        if (Platform::HelpSwitch != nullptr) text << Platform::HelpSwitch << " | ";
        (text << "-h | --help | -V | --version\n\n"
              << program.summary << "\n"
              << "A run that fails writes \"Runtime error CODE at LOCATION\" to standard\n"
                 "output and exits with CODE. Any other argument is ignored.\n\n"
              << "Manual: " << program.manual << "\n")
            .WriteAndEnd();
    }
}
