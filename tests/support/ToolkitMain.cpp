// The toolkit's tests on Win32: the window system started, then the tests.
#include "platform/Forms.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Application->Initialize(argc, argv);
    return RUN_ALL_TESTS();
}
