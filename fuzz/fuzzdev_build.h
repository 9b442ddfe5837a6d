// What the fuzzing device does differently in each build: one of
// device_lnx.cpp and device_pc.cpp defines these.
#pragma once

// The open flags of a file opened for writing or for reading.
int open_flags(bool write);

// The result of service 5 when `written` of `asked` bytes were written.
int write_result(int asked, int written);
