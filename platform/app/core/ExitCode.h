#pragma once

// Exit codes of every command line: scripts tell a failed operation from a wrong call.
enum ExitCode : int {
    ExitOk = 0,       // done
    ExitFailure = 1,  // a file, the data folder or the service could not be used
    ExitUsage = 2,    // wrong arguments
};
