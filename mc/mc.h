// The machine-call dispatcher: MC and the open-file slots it shares.
#pragma once

// Performs the machine call whose n arguments, the service number last,
// lie on top of the value stack; consumes them and pushes one result.
// Service 10 does not return.
void MC(int n);

// Writes out and closes every file the machine calls left open.
void close_files();
