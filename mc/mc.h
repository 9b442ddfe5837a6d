// The machine-call dispatcher: MC and the open-file slots it shares.
#pragma once

// Performs the machine call whose n arguments, the service number last,
// lie on top of the value stack; consumes them and pushes one result.
// Service 10 does not return.
void MC(int n);

// Writes out and closes every file the machine calls left open in their
// slots; `main` registers it to run at every process exit.
void close_files();
