// What both host builds set up around the process at start: descriptors
// 0, 1 and 2 that are always there, and the signals that ask the process
// to end caught into a flag. The Linux build (lnx) and the PC build's
// stand-in for DOS (doshost) decide what a caught signal does.
#pragma once

#include <csignal>

// The first of SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE caught since
// start or since it was last set back to 0; 0 when none. The handler
// only records it here: the process notices it at its next statement or
// console read.
extern volatile std::sig_atomic_t caught;

// Puts /dev/null on any of descriptors 0, 1 and 2 that the process was
// started without, so that no file opened later takes their place and
// the console never reads or writes a program's file.
void guard_std();

// Catches the five signals into `caught`. The handlers do not restart
// system calls, so a read that waits for the console returns with EINTR.
// A signal the process was started to ignore (nohup, a background job)
// stays ignored.
void catch_signals();

// Waits until a byte can be read from descriptor fd (or its end, or a
// failure, which the read then reports) or an ending signal is caught:
// true when the read can go ahead, false once a signal is pending. The
// signals are held back from the test of `caught` until the wait has
// begun, which lets them in again in the same step: a signal that comes
// just before a read ends the wait, where a plain read would sleep on
// until the next key and leave the Ctrl-C unseen; one that comes with
// a byte wins over the byte.
bool wait_readable(int fd);

// Ends the process by the signal sig itself, at its default action, once
// everything is written out: the parent then sees the signal, not only a
// status, so that a shell running a script stops at a Ctrl-C that ended
// the interpreter, as it stops at one that ended any other program. No
// core file is written (SIGQUIT's default would write one); should the
// signal not end the process, it ends with status 128 + sig.
[[noreturn]] void end_by_signal(int sig);
