// Process entry: the platform's start-up calls WinMain with the wide command line (the text after
// the program name) and ends the process with its result as the exit status.
#pragma once

using HINSTANCE = void*;  // an instance handle; unused here

constexpr int SW_SHOWNORMAL = 1;

// The caption of every message box and window the program shows: its name.
constexpr char16_t ProgramCaption[] = u"Quillmark";

// Defined by the driver.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showMode);
