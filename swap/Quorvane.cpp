// Quorvane: reads n and then n whole numbers from "input.txt" and lists all n!
// arrangements of them in "output.txt" in the order of the recursive exchange,
// then the number of lines.
#include "Codes.h"
#include "CommandLine.h"
#include "ProgramFrame.h"
#include "SwapPermute.h"
#include "SwapPermuteFused.h"
#include "SwapState.h"
#include "TextBatch.h"
#include "TextFile.h"

constexpr ProgramText Text = {
    .name = "Quorvane",
    .version = QUORVANE_VERSION,
    .summary = "Reads n, a whole number from 0 to 100, and then n whole numbers from\n"
               "input.txt in the current directory, and writes all n! arrangements\n"
               "of them, in the order of a recursive exchange, to output.txt there\n"
               "(replacing it): one a line, then the number of lines, every line\n"
               "ending with CR LF.\n",
    .manual = QUORVANE_MANUAL,
};

int main(int argc, char** argv) {
    AnswerCommandLine(argc, argv, Text);
    using namespace Swap;
    ConsoleMode = true;
    StartProgram();

    BindFileName(InputFile, "input.txt");
    OpenForReading(InputFile);
    CheckIo();
    const int32_t n = ReadInteger(InputFile);
    SkipToNextLine(InputFile);
    CheckIo();
    // Values holds 100 positions. For an n outside 0 to 100 no value is read
    // and "output.txt" is not touched; the stop comes once "input.txt" is
    // closed.
    const bool inRange = n >= 0 && n <= ValueSlots;
    if (inRange) {
        for (int32_t i = 1; i <= n; ++i) {
            Values.At(i) = ReadInteger(InputFile);
            CheckIo();
        }
    }
    CloseTextFile(InputFile);
    CheckIo();
    if (!inRange) StopHere(Code::RangeError);

    PermutationCount = 0;
    BindFileName(OutputFile, "output.txt");
    CreateForWriting(OutputFile);
    CheckIo();

    // A character device sees one statement per number, each drained at once;
    // a disk file or a pipe takes the same lines as fused statements.
    if (CanFuseStatements(OutputFile))
        SwapPermuteFused(n, n, Values, OutputFile);
    else
        SwapPermute(n, n, Values, OutputFile);

    WriteInteger(OutputFile, PermutationCount);
    WriteLineEnd(OutputFile);
    CheckIo();
    CloseTextFile(OutputFile);
    CheckIo();
    EndProgram();
}
