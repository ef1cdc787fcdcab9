// The stop handler on POSIX: installed once at start, with what the layer
// learns of the process then (its standard descriptors, its main stack, its
// images) and every signal that would end it taken over; removed at the end
// of the run; and the exit.
#include <unistd.h>

#include "EndOfRun.h"
#include "PosixLayer.h"

namespace Platform {

void InstallStopHandler(StopHandler stop) {
    Posix::KeepStandardDescriptorsTaken();
    Posix::FindMainStack();
    Posix::NoteImages();
    EndOfRun::Start(stop);
    Posix::TakeSignals();
}

void RemoveStopHandler() {
    // The handlers stay until the process ends; the frame's stop handler
    // goes. A signal from outside is held first: the end has only the exit
    // left to do. One that still reaches a handler (a fault signal sent with
    // kill, which cannot be held) finds the end claimed and merges with it;
    // any other finds no frame and gets the system's action. So nothing here
    // needs sigaction, whose frame is large, on a stop whose stack may be
    // all but spent.
    EndOfRun::HoldOnce();
    EndOfRun::DropHandler();
}

void ExitProcess(int32_t status) { ::_exit(status); }

}  // namespace Platform
