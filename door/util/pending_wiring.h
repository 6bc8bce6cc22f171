// Calls of the start-up and exit steps into modules that are still being written. Each
// declaration names the module that will provide it; pending_wiring.cpp holds a stand-in
// so that the program links and runs meanwhile. Remove a stand-in when its module lands.
#pragma once
#include <cstdint>

#include "door/util/text.h"

// --- Saved screens (door/state, saved screens) ---
void EmptySavedScreens();            // the list of saved screens made empty
void SaveScreen(uint8_t id);         // the local screen and console state saved under an id
void RestoreScreen(uint8_t id);      // a saved screen brought back on both screens

// --- Control codes (door/output, control-code parser) ---
void ResetControlCodeParser();       // the parser's initial state: ParseAction := ActInvalid

// --- Output routing (door/output, graphics mode name table) ---
String255 GraphicsModeNameOf(uint8_t mode);  // "ASC", "ANS", ... or "None"

// --- Local screen (door/util, local screen primitives, and the run time's console) ---
extern uint16_t VideoSegment;        // B000h or B800h, set once at start
uint16_t FindVideoSegment();
extern uint16_t NormalCursorShape;   // the cursor shape read at start
void GetCursorShape(uint16_t& shape);
extern uint8_t CurrentAttribute;     // the local console's colour attribute
void ClearWindow();                  // the current text window cleared, cursor top left
void Beep();                         // the bell on the PC speaker
void SetTextWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
uint16_t ConsoleTextMode();          // the console's current text mode
void SetConsoleTextMode(uint16_t mode);
bool ConsoleDirectVideo();           // the console's direct-video switch
void SetConsoleDirectVideo(bool on);

// --- Local terminal interpreter (door/util, local ANSI interpreter) ---
void AnsiReset();
extern void (*AnsiBellHook)();       // what the interpreter calls for the bell
extern void (*AnsiClearHook)();      // what the interpreter calls to clear the screen

// --- Multitasker (door/util, multitasker detection) ---
void DetectMultitasker();


// --- Port opening (door/state, port opening) ---
// The door's port steps at exit, when a port was opened: FlushOutput(PortHandle), then
// RestoreUartState(PortHandle, DoorSnapshot).
void HandPortBack();
