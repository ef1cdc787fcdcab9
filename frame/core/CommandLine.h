// What a program answers on its command line before it runs. As the only
// argument, --help or -h (and on Windows "/?", the system's own help switch)
// shows the program's usage and --version or -V its name and version, on
// standard output, as the tools a user knows answer them; either ends the
// process there, with 0, having opened no file. A
// user's first try of an installed command must never overwrite the
// output.txt of the directory it was typed in. Every other command line is
// the run's, and the run ignores it, as the programs always have.
#pragma once

struct ProgramText {
    const char* name;     // "Quorvane2"
    const char* version;  // "1.0"
    // What the program reads and writes: lines that end with '\n', shown
    // after the usage lines and before the pointer to the manual.
    const char* summary;
    const char* manual;  // where the manual is: "man Quorvane2"
};

// Returns unless the command line asks for the help or the version; then
// writes it and ends the process. Should the write fail, the process ends
// with the code of the failure instead (a version that nobody could read is
// no success), and without an error line, which could not be read either.
void AnswerCommandLine(int argc, const char* const* argv, const ProgramText& program);
