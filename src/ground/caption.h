// The program's caption: the title of every message box and window it shows, its name.
#pragma once

constexpr char16_t ProgramCaption[] = u"Quillmark";
