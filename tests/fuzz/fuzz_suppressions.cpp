/*
** Leak reports the libFuzzer programs leave out, each for a library outside
** this program, with the reason.
**
** fontconfig: loading its configuration (FcInit, through its XML parser)
** loses one allocation of 256 bytes and one of 32 it holds, once per
** process. The fuzzers check for leaks across inputs whenever an input
** allocates more than it frees (a font cache filling up does), so that
** first load was reported against whichever later input set the check off,
** and the report could not be repeated from that input. fontconfig is built
** without frame pointers, so the report's stack ends inside it and only the
** library can be named; this program's own leaks never end there.
*/
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
