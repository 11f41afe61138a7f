// Every public header compiles on its own: the build generates one
// translation unit per header under include/, each including that header
// alone (twice, for the include guard), and links them into this program.
// Building it is the test.
#include <gtest/gtest.h>

TEST(PublicHeaders, EachCompilesOnItsOwn) { SUCCEED(); }
