// Quorvane2: reads n from "input.txt" and lists every arrangement of 1 to n in
// increasing lexicographic order in "output.txt", then the number of lines.
#include "Codes.h"
#include "OrderedPermute.h"
#include "OrderedPermuteFused.h"
#include "OrderedState.h"
#include "ProgramFrame.h"
#include "TextBatch.h"
#include "TextFile.h"

int main() {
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
