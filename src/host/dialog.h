// Message boxes and the line entry as real windows on the desktop, drawn by zenity.
//
// zenity runs as a child process started with posix_spawnp: each text reaches it as one argv
// element, never through a shell, and with --no-markup, so no text can change what it does or
// how it is drawn. Its exit status is the answer. The statuses for OK or Yes, for Cancel or No
// and for Escape or a closed window are set through its environment (ZENITY_OK, ZENITY_CANCEL,
// ZENITY_ESC) to values of their own, so only a pressed Yes is a Yes (a window destroyed from
// outside ends zenity with 0, which is No), and "the user said No" is never mistaken for "no
// window could be shown"; the latter is reported as NoWindow and the caller falls back to the
// terminal. zenity starts with no signal blocked and every signal at its default action, so a
// window shown while the run holds TERM, INT and HUP still ends on them. The cost of starting
// zenity is paid only when a window shows. Every window is the program's own to the desktop: its
// class and name are "quillmark" (WM_CLASS, as the desktop entry quillmark.desktop names it, so
// the desktop groups the window with the launcher) and its icon is the program's
// (program_files.h), when that is found.
//
// Which form a box takes is decided from a DialogSetting, read from the process by
// CurrentDialogSetting and given directly by tests. The form may be forced by the command line
// (--dialogs=window or --dialogs=terminal, which the entry hands to ForceDialogForm) or by the
// environment (QUILLMARK_DIALOGS); the command line wins.
#pragma once

#include <cstdint>
#include <string>

// Where a message box appears.
enum class BoxForm { Terminal, Window };

// What decides the form, as read from the process environment and standard streams.
struct DialogSetting {
  const char* forcedForm = nullptr;      // --dialogs= or QUILLMARK_DIALOGS: "terminal", "window"; else chosen
  bool graphicalSession = false;         // WAYLAND_DISPLAY or DISPLAY is set and not empty
  bool standardInputIsTerminal = false;  // isatty(0)
  bool standardErrorIsTerminal = false;  // isatty(2)
};

DialogSetting CurrentDialogSetting();

// The form that the command line forces for this run, "window" or "terminal" (a string that
// lives as long as the process, such as an argument); null: none. Set once by the entry, before
// anything is shown.
void ForceDialogForm(const char* form);

// Window when forced to "window"; Terminal when forced to "terminal"; otherwise Window exactly
// when standard error is no terminal and a graphical session is there.
BoxForm ChooseBoxForm(const DialogSetting& setting);

// Whether a run without arguments asks for its line in an entry window: never when forced to
// "terminal", always when forced to "window", otherwise exactly when standard input is no
// terminal and a graphical session is there.
bool ShouldAskForLine(const DialogSetting& setting);

// The dialog program, found on PATH.
constexpr char DialogProgram[] = "zenity";

// The class and name of every window (WM_CLASS).
constexpr char WindowClass[] = "quillmark";

// The buttons and the icon of a window box.
enum class WindowBox {
  Notice,    // OK only, the information icon
  Warning,   // OK only, the warning icon: a line refused
  Error,     // OK only, the error icon: a run that failed (the store, the configuration)
  Question,  // Yes and No, Yes the default, the question icon
};

// How a window box ended.
enum class WindowAnswer {
  NoWindow,  // none could be shown: the program is missing, cannot reach a display, or ended in
             // any way other than an answer
  Ok,        // a notice closed: OK, Escape, a closed or destroyed window alike
  Yes,       // a question answered with its Yes button, and only so
  No,        // a question answered No, Escape, or its window closed or destroyed
};

// Shows the box as a window of program: the caption as its title, DisplayText of the text
// without its final line feeds, and the buttons and icon of box.
WindowAnswer WindowMessageBox(const char* program, const char16_t* text, const char16_t* caption, WindowBox box);

enum class LineEntry {
  NotAsked,   // no window could be shown
  Entered,    // OK with a line that holds more than blanks; the line was stored
  Cancelled,  // Cancel, Escape, a closed or destroyed window, or OK on a field of blanks or none
};

// Asks for the command line in an entry window of program titled "Quillmark", 600 pixels wide:
// one field with the focus, OK and Cancel, Return is OK. On Entered, *line holds what was typed
// (invalid UTF-8 as U+FFFD); otherwise *line is left as it was. Blanks are spaces, tabs and the
// ideographic space U+3000.
LineEntry WindowLineEntry(const char* program, std::u16string* line);

// For a run without arguments: asks for the line with DialogProgram when ShouldAskForLine holds
// for the process's setting, and returns NotAsked otherwise.
LineEntry AskForCommandLine(std::u16string* line);
