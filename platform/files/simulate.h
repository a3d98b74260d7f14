/*
** Failures that the file system will not produce for a process running as
** root (the tests' case): locked files, write-protected folders, a full disk
** and a cap on open files. Each is answered inside the file layer with the
** status the Toolbox gives for the real thing:
**   locked file: opening it for writing permErr (fsCurPerm opens it read
**     only, and writing then gives wrPermErr); deleting, renaming or
**     changing its Finder information fLckdErr;
**   write-protected folder: creating, deleting or renaming in it vLckdErr;
**   full disk: writes stop at the bytes left and answer dskFulErr; growing
**     a file with SetEOF beyond them changes nothing and answers dskFulErr;
**   open-file cap: opens beyond it answer tmfoErr;
**   a crash: the process is killed (SIGKILL) as it starts a chosen write to
**     a fork, so tests can see what an interrupted writer leaves on disk.
** Beside them, a count of the system calls made on open forks.
** Paths are UTF-8 disk paths.
*/
#ifndef NB_PLATFORM_FILES_SIMULATE_H
#define NB_PLATFORM_FILES_SIMULATE_H

#include <cstdint>
#include <string>

void PlatformSimulateLocked(const std::string& path, bool locked);
void PlatformSimulateReadOnlyFolder(const std::string& folder, bool readOnly);
/* Bytes the disk may still grow by; negative lifts the limit. */
void PlatformSimulateDiskFull(int64_t bytesLeft);
/* Forks that may be open at once; 0 or negative lifts the cap. */
void PlatformSimulateOpenFileLimit(int32_t maxOpen);
/* Kills the process at the `nth` write to any fork from now (1 = the next);
   0 or negative lifts it. Meant for a child process of a test. */
void PlatformSimulateKillAtWrite(int32_t nth);
void PlatformResetFileSimulation();

/* The system calls made on open forks since the last reset: writes,
   reads, changes of length and questions about a fork's state (its
   length). Always counted; tests and benchmarks read them to see how a
   writer's bytes reach the disk. `directWrites`: those of the writes that
   went to the disk directly, past the page cache (write_behind.cpp). */
struct PlatformForkCalls {
  int64_t writes = 0;
  int64_t reads = 0;
  int64_t lengthChanges = 0;
  int64_t states = 0;
  int64_t directWrites = 0;
};
PlatformForkCalls PlatformForkCallCounts();
void PlatformResetForkCallCounts();

#endif
