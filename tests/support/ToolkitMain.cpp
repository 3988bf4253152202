// The toolkit's tests on Win32: the window system started, then the tests.
#include "Forms.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (const TStartResult start = Application->Initialize(argc, argv); !start.Started) {
        std::fprintf(stderr, "%s\n", start.Failure.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
