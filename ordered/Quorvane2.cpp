// Quorvane2: reads n from "input.txt" and lists every arrangement of 1 to n in
// increasing lexicographic order in "output.txt", then the number of lines.
#include "Codes.h"
#include "CommandLine.h"
#include "OrderedPermute.h"
#include "OrderedPermuteFused.h"
#include "OrderedState.h"
#include "ProgramFrame.h"
#include "TextBatch.h"
#include "TextFile.h"

constexpr ProgramText Text = {
    .name = "Quorvane2",
    .version = QUORVANE_VERSION,
    .summary = "Reads n, a whole number from 0 to 19, from input.txt in the current\n"
               "directory, and writes every arrangement of 1 to n, in increasing\n"
               "lexicographic order, to output.txt there (replacing it): one a line,\n"
               "then the number of lines, every line ending with CR LF.\n",
    .manual = QUORVANE_MANUAL,
};

int main(int argc, char** argv) {
    AnswerCommandLine(argc, argv, Text);
    using namespace Ordered;
    ConsoleMode = true;
    StartProgram();

    BindFileName(InputFile, "input.txt");
    OpenForReading(InputFile);
    CheckIo();
    ElementCount = ReadInteger(InputFile);
    SkipToNextLine(InputFile);
    CheckIo();
    CloseTextFile(InputFile);
    CheckIo();
    // ChoiceSlots holds 19 choices; "output.txt" is not touched for a range
    // error.
    if (ElementCount < 0 || ElementCount > LargestOrderedCount) StopHere(Code::RangeError);

    PermutationCount = 0;
    BindFileName(OutputFile, "output.txt");
    CreateForWriting(OutputFile);
    CheckIo();

    // A character device sees one statement per number, each drained at once;
    // a disk file or a pipe takes the same lines as fused statements.
    const NumberSet all = MakeRangeSet(1, static_cast<uint8_t>(ElementCount), NumberSetBytes);
    if (CanFuseStatements(OutputFile))
        OrderedPermuteFused(all, 1);
    else
        OrderedPermute(all, 1);

    WriteInteger(OutputFile, PermutationCount);
    WriteLineEnd(OutputFile);
    CheckIo();
    CloseTextFile(OutputFile);
    CheckIo();
    EndProgram();
}
