// The signals that ask a run to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT), taken
// into the event loop through a pipe: the handler only writes a byte to it.
#pragma once

namespace termination_signals {

// Sets the handlers up, once per process, and returns the pipe end that
// becomes readable when a signal comes; -1 when no pipe could be made. A
// signal that the process was started with ignored (nohup, a background job
// of a script) stays ignored; one it was started with blocked is let through.
// SIGPIPE is ignored, so that a standard error nobody reads any more never
// ends the program. Needs no standard stream.
int Watch();

// Reads the pipe dry; true when a signal came since the last call.
bool Drain();

}  // namespace termination_signals
