// Runs a benchmark that loads the module in-process from a work folder of its own: the module
// keeps its log (and, unless told otherwise, its outbox and kept copies) below the host
// program's folder, which would otherwise be the build tree, shared by every run.
#pragma once

namespace bench {

// In the first call of a process: makes a fresh folder in the temporary folder, links (or
// copies) the running program into it, runs that with the same arguments, removes the folder
// (unless KL_BENCH_KEEP_WORK is set, when it says where it is) and returns its exit code. In
// the program run from there it returns -1 at once, and the caller carries on.
int RunFromWorkFolder(int argc, char** argv, const char* name);

}  // namespace bench
