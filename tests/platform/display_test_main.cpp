// The entry of the test programs that run against a real X server. They end as the
// application does: nothing runs at exit. A run's worker lets go of what it built (its X
// connections among them) after it has reported its end, and nobody waits for that; at a
// normal exit Xlib's own destructor frees its global lock, and a worker still closing a
// connection then crashes the program after every test has passed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(status);
}
