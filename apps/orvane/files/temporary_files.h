// The temporary files orvane is writing, removed by a signal that ends it: Ctrl-C, kill, a
// terminal that hangs up or a pipe whose reader has gone (SIGINT, SIGTERM, SIGHUP, SIGPIPE).
// The handler only removes the files (then the empty folders) watched at that moment and
// raises the signal again with its default action, so orvane still ends by the signal (the
// shell's status 128 + N).
#ifndef ORVANE_APPS_TEMPORARY_FILES_H
#define ORVANE_APPS_TEMPORARY_FILES_H

namespace orvane {

// Installs the handler for the four signals, each unless it is ignored (as under nohup). Once,
// before any temporary file is made.
void RemoveTemporariesOnSignals();

// Watches path (made or about to be made; a folder with folder set) until ForgetTemporary(slot);
// the slot, or -1 when every slot is taken or the path is too long, when it is not watched. A
// relative path is taken from the current folder at the signal. Needs no memory.
int WatchTemporary(const char* path, bool folder = false);

// Stops watching a slot WatchTemporary gave; nothing for -1.
void ForgetTemporary(int slot);

}  // namespace orvane

#endif
