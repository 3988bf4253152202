// The trivial program that tells whether Wine runs this architecture's
// programs here: it only says so.
#include <cstdio>

int main()
{
    std::puts("started");
    return 0;
}
