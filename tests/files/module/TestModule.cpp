// A small loadable module for the module tests: two exported functions and,
// beside it, the resource folder zortest_module.resources.
#define ZORTEST_EXPORT extern "C" __attribute__((visibility("default")))

ZORTEST_EXPORT int ZorTestAdd(int a, int b) { return a + b; }

ZORTEST_EXPORT const char* ZorTestName() { return "zortest"; }
