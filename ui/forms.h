#pragma once

// Creates the four windows in their fixed order, each creation handler run
// with its global already set; a failing handler is reported and start-up goes on.
// From here on, the session's end (QEvent::Quit) ends the loop without closing
// any window, so it does not save.
void createWindows();

// Ends the event loop, and the program, without closing any window: at the
// main window's close (after its save) and at the session's end.
void endProgram();

// Destroys them in reverse order, Form1 (and with it the settings file) last.
void destroyWindows();
