// kestrow-cli's work, from its arguments (UTF-8) to its exit status.  The
// program's entry point for the platform (main, or wmain on Windows) sets
// up the process and calls it.
#pragma once

int CliMain(int argc, char** argv);
