#pragma once

// Tells screen readers what the windows and the clickable pictures and
// addresses are: the main window is a frame, the other windows are dialogs,
// and a widget made clickable by a ClickTracker is a link named by its
// accessible name, its text or else its tooltip, which the reader can press.
// Installed once; later calls do nothing. It costs nothing until an
// assistive technology asks.
void installAccessibility();
