// The last word of a validator that a plug-in crashed or ended: each thread
// notes what it is about to run, and a crash, an exit or the validator's SIGTERM
// writes the thread's note to standard error ("validate: crashed in ...",
// "exited in", "stopped in"), so that the last line names the check and the
// values.
#pragma once

#include <string_view>

namespace nodehost::validate {

// Installs the crash report once per process: handlers for the fatal signals
// (on Windows, for unhandled exceptions), or under a sanitizer its death callback,
// which leaves the sanitizer's own report in place.
// An exit while a note is set writes the note too ("validate: exited in ...").
void InstallCrashReport();

// What an exit during a check says last in-process (the summary, the reports),
// after which the process ends with status 1; null: nothing, and the exit goes on.
void SetExitWords(void (*words)());

// The calling thread's note, kept to a fixed size: the check, the node (empty
// where the check names it) and the values it is given (may be empty). Clear it when done, so that nothing stale is reported.
void NoteCase(std::string_view check, std::string_view node, std::string_view values);
// The output about to be evaluated under the current note; a static text.
void NoteOutput(const char* output);
// What the thread does beside evaluating, such as "destroying a node"; a static
// text, or null when done.
void NotePhase(const char* phase);
void ClearNote();

}  // namespace nodehost::validate
