// A shared library with no painter's entry point, laid where the pictures' module belongs: the
// checker must refuse it and name it.
extern "C" __attribute__((visibility("default"))) int quorvel_something_else() { return 0; }
