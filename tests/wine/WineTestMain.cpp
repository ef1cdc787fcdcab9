// The main of the cross-built unit tests. The C library of a Windows program
// writes LF as CR LF on a text stream, and ctest, on the build machine, reads
// the test list a test program prints by LF alone: with the CR, each name
// would end in one. Binary standard output prints the list as GoogleTest
// writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
