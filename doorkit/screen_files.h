// Stored screens and text files, and short texts with hot keys, shown through one display engine
// that sends them in small pieces through SendText (both screens show them and the clock runs on)
// and looks at the keys between pieces: hot keys that leave a screen, the pause key and the stop
// key, and a "more" prompt after every screenful of a text file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/kit_state.h"

namespace doorkit {

// The display modes of DisplayText, by the numbers the kit documents them by.
//   1-3  source is the text itself, sent in pieces of 12 characters without looking at keys;
//        1 then waits for one of the hot keys, 2 and 3 return.
//   4, 5 source is a file, sent in pieces of 12 bytes; a hot key ends the display at the next
//        piece; 4 then waits for a hot key unless one was pressed, 5 returns.
//   6, 7 a file after the header headerStopPause (6) or headerPause (7); 6 has the pause and the stop key, 7
//   the
//        pause key only; other keys are swallowed.
//   8, 9 a text file line by line, with the "more" prompt, after headerStopPause (8) or headerPause (9); keys
//   as in
//        6 and 7, and the caller's mode variable becomes 6 or 7. Lines end with CR LF or LF; the
//        file ends at its first Ctrl-Z, as a DOS text file does (what follows, such as an ANSI
//        file's description record, is not shown). With screen length L the first prompt comes
//        after L - 3 lines (the header takes two rows), later ones after every L - 1 lines: the
//        line read at the prompt takes the prompt's row and L - 2 more fill the screen.
// hotKeys is upper-cased on entry; on return it holds the hot key pressed (one character; an
// extended key is never a hot key) or the whole upper-cased list when none was. Files are found
// without regard to letter case and read with a shared lock; a file another node holds
// exclusively is waited for, one that is missing or cannot be opened gets FileMissing. Other
// modes show nothing.
enum class DisplayMode : int16_t {
  TextWaitKey = 1,
  Text = 2,
  TextStopPause = 3,
  FileWaitKey = 4,
  File = 5,
  FileStopPause = 6,
  FilePause = 7,
  PagedStopPause = 8,
  PagedPause = 9,
};
void DisplayText(DoorKit& kit, std::string_view source, DisplayMode& mode, std::string& hotKeys);

// baseName + ".ANS" for an ANSI or AVATAR caller when it exists, else baseName + ".ASC", shown in
// FileWaitKey (waitMode 0 or less) or File (waitMode 1 or more). pressed gets the hot-key result; when
// neither file exists it gets the upper-cased list, as when no key was pressed.
void ShowScreen(DoorKit& kit, std::string_view baseName, std::string_view hotKeys, std::string& pressed,
                int16_t waitMode);

// A text file page by page: PagedPause when pauseOnly is non-zero, else PagedStopPause.
void ShowFileRaw(DoorKit& kit, std::string_view fileName, int16_t pauseOnly);

// The prompt text in TextWaitKey (kind 0 or less: waits for one of keys), Text (kind 1) or
// TextStopPause (kind 2 or more); keys is upper-cased, answer gets what DisplayText left in it.
void ShowTextPaged(DoorKit& kit, std::string_view prompt, std::string& keys, std::string& answer,
                   int16_t kind);

// The fileMissing text to the caller, then a pause of fileMissingTicks; the file, when named, is
// logged for the sysop.
void FileMissing(DoorKit& kit, std::string_view file = {});

}  // namespace doorkit
